#include "platform/ui/navigation_screen.h"
#include "platform/ui/phone_window.h"
#include "platform/ui/screen.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/ui_clock.h"
#include "tests/support/window_click/window_click.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QVBoxLayout>

using namespace platform::ui;

namespace {

// Writes every appearance call into a shared log.
class LoggingScreen : public Screen
{
public:
    LoggingScreen(QString name, QStringList& log, QWidget* parent = nullptr)
        : Screen(parent), name_(std::move(name)), log_(log)
    {
    }
    void viewDidLoad() override { log_ << name_ + QStringLiteral(".didLoad"); }
    void viewWillAppear(bool) override { log_ << name_ + QStringLiteral(".willAppear"); }
    void viewDidAppear(bool) override { log_ << name_ + QStringLiteral(".didAppear"); }
    void viewWillDisappear(bool) override { log_ << name_ + QStringLiteral(".willDisappear"); }
    void viewDidDisappear(bool) override { log_ << name_ + QStringLiteral(".didDisappear"); }

protected:
    void prepare(Segue& segue) override { log_ << name_ + QStringLiteral(".prepare ") + segue.identifier; }

private:
    QString name_;
    QStringList& log_;
};

class ScreenTest : public ::testing::Test
{
protected:
    ManualUiClock clock;
    ScopedUiClock scoped{clock};
    QStringList log;
};

} // namespace

TEST_F(ScreenTest, PresentFadesInThenCompletesAndDismissCompletesAfterTheScreenLeft)
{
    LoggingScreen root(QStringLiteral("root"), log);
    root.resize(390, 844);
    root.show();
    LoggingScreen sheet(QStringLiteral("sheet"), log);
    root.present(&sheet, true, [&]() { log << QStringLiteral("presented"); });
    EXPECT_EQ(root.presentedScreen(), &sheet);
    EXPECT_EQ(sheet.parentWidget(), &root);
    EXPECT_EQ(sheet.geometry(), root.rect());
    EXPECT_DOUBLE_EQ(alpha(&sheet), 0.0);
    clock.advance(0.29);
    EXPECT_FALSE(log.contains(QStringLiteral("presented")));
    clock.advance(0.02);
    EXPECT_EQ(log, (QStringList{"sheet.didLoad", "sheet.willAppear", "sheet.didAppear", "presented"}));
    log.clear();

    // Dismissed from the presented screen itself: its completion runs once it has left the hierarchy.
    bool wasInHierarchy = true;
    sheet.dismiss(true, [&]() {
        wasInHierarchy = sheet.parentWidget() == &root || sheet.isVisible();
        log << QStringLiteral("dismissed");
    });
    clock.advance(0.31);
    EXPECT_EQ(log, (QStringList{"sheet.willDisappear", "sheet.didDisappear", "dismissed"}));
    EXPECT_FALSE(wasInHierarchy);
    EXPECT_EQ(root.presentedScreen(), nullptr);
    EXPECT_EQ(sheet.presentingScreen(), nullptr);
}

TEST_F(ScreenTest, DismissWithNothingPresentedRunsTheCompletionAndASecondPresentIsRefused)
{
    LoggingScreen root(QStringLiteral("root"), log);
    bool ran = false;
    root.dismiss(false, [&]() { ran = true; });
    EXPECT_TRUE(ran);

    LoggingScreen a(QStringLiteral("a"), log), b(QStringLiteral("b"), log);
    root.present(&a, false);
    root.present(&b, false);
    EXPECT_EQ(root.presentedScreen(), &a);
    EXPECT_EQ(b.presentingScreen(), nullptr);
}

// From the moment a dismissal starts, the screen takes no input (the rest of a double-click on its button
// reaches nothing, neither it nor the screen under it); a second dismissal during the fade starts nothing new
// and its completion runs with the first one.
TEST_F(ScreenTest, AClosingScreenTakesNoInputAndASecondDismissalAddsOnlyItsCompletion)
{
    LoggingScreen root(QStringLiteral("root"), log);
    root.resize(390, 844);
    root.show();
    LoggingScreen sheet(QStringLiteral("sheet"), log);
    auto* button = new QPushButton(QStringLiteral("Done"), &sheet);
    button->setGeometry(100, 400, 190, 44);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] {
        ++clicks;
        root.dismiss(true, [&] { log << QStringLiteral("dismissed"); });
    });
    root.present(&sheet, false);
    log.clear();
    QTest::mouseDClick(root.windowHandle(), Qt::LeftButton, {}, QPoint(195, 422));
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(sheet.isClosing());
    sheet.dismiss(true, [&] { log << QStringLiteral("dismissed again"); });
    clock.advance(0.31);
    EXPECT_EQ(log,
              (QStringList{"sheet.willDisappear", "sheet.didDisappear", "dismissed", "dismissed again"}));
    EXPECT_FALSE(sheet.isClosing());

    // Shown again, it takes clicks as before.
    root.present(&sheet, false);
    QTest::mouseClick(root.windowHandle(), Qt::LeftButton, {}, QPoint(195, 422));
    EXPECT_EQ(clicks, 2);
}

namespace {

// A screen of push buttons in a column, at places of its own (offset), each writing its name when pressed.
class ButtonsScreen : public Screen
{
public:
    ButtonsScreen(const QStringList& names, int offset, QStringList& presses) : presses_(presses)
    {
        setBackgroundColor(Qt::white);
        int y = offset;
        for (const QString& name : names) {
            auto* button = new QPushButton(name, this);
            button->setAccessibleName(name);
            button->setGeometry(40, y, 200, 44);
            y += 100;
            QObject::connect(button, &QPushButton::clicked, [this, name] { presses_ << name; });
            buttons_[name] = button;
        }
    }
    QPushButton* button(const QString& name) const { return buttons_.value(name); }

private:
    QStringList& presses_;
    QMap<QString, QPushButton*> buttons_;
};

// A key as a person presses it: to whatever has the keyboard focus in the active window.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr) << "something has the keyboard";
    QTest::keyClick(focus, key, modifiers);
}

QString focusName()
{
    QWidget* focus = QApplication::focusWidget();
    return focus ? (focus->accessibleName().isEmpty() ? QString::fromLatin1(focus->metaObject()->className())
                                                      : focus->accessibleName())
                 : QStringLiteral("(none)");
}

} // namespace

// Only the screen on top takes input: not while it fades in (clicks reach what is seen), then all of it — the
// keyboard too when a click opened it; Tab stays inside it; the covered screen's controls take no click, key
// or focus; Escape closes it and the focus goes back to the button that opened it.
TEST_F(ScreenTest, InputGoesOnlyToTheScreenOnTop)
{
    using testing_support::clickAt;
    using testing_support::windowCentre;
    QStringList presses;
    ButtonsScreen root({"Open", "Delete"}, 100, presses);
    ButtonsScreen sheet({"Close", "Rename"}, 150, presses);
    QObject::connect(root.button("Open"), &QPushButton::clicked, [&] { root.present(&sheet, true); });
    QObject::connect(sheet.button("Close"), &QPushButton::clicked, [&] { sheet.dismiss(true); });
    root.resize(390, 844);
    root.show();
    QApplication::setActiveWindow(&root);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
    const QPoint open = windowCentre(*root.button("Open"));
    const QPoint del = windowCentre(*root.button("Delete"));
    const QPoint rename = windowCentre(*sheet.button("Rename"));

    clickAt(root, open);
    ASSERT_EQ(root.presentedScreen(), &sheet);
    // Not drawn yet: a click lands on what is seen, never on the sheet.
    clock.advance(0.1);
    EXPECT_FALSE(sheet.isAncestorOf(clickAt(root, rename)));
    EXPECT_FALSE(sheet.isAncestorOf(clickAt(root, del)));
    EXPECT_EQ(presses, (QStringList{"Open", "Delete"}));
    clock.advance(0.25);
    presses.clear();

    // Drawn: the sheet has the keyboard although a click opened it.
    EXPECT_TRUE(sheet.isAncestorOf(QApplication::focusWidget())) << focusName().toStdString();
    QStringList stops;
    for (int tab = 0; tab < 5; ++tab) {
        press(Qt::Key_Tab);
        stops << focusName();
    }
    EXPECT_EQ(stops, (QStringList{"Close", "Rename", "Close", "Rename", "Close"}));
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focusName(), QStringLiteral("Rename"));
    press(Qt::Key_Space);
    press(Qt::Key_Return);
    EXPECT_EQ(presses, QStringList{"Rename"});
    presses.clear();

    // The covered screen's controls: no click at their places, no key, no focus.
    EXPECT_TRUE(sheet.isAncestorOf(clickAt(root, del)));
    EXPECT_TRUE(sheet.isAncestorOf(clickAt(root, open)));
    QTest::keyClick(root.button("Delete"), Qt::Key_Space);
    root.button("Delete")->setFocus(); // a focus left behind or moved there by a timer
    QCoreApplication::processEvents();
    EXPECT_TRUE(sheet.isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == &sheet)
        << focusName().toStdString();
    press(Qt::Key_Space);
    EXPECT_TRUE(presses.isEmpty()) << presses.join(QLatin1Char(',')).toStdString();

    // Escape closes it, and the keyboard is back on the button that opened it.
    press(Qt::Key_Escape);
    EXPECT_TRUE(sheet.isClosing());
    EXPECT_EQ(QApplication::focusWidget(), root.button("Open")) << focusName().toStdString();
    clock.advance(0.35);
    EXPECT_EQ(root.presentedScreen(), nullptr);
    press(Qt::Key_Tab);
    EXPECT_EQ(focusName(), QStringLiteral("Delete"));
    clickAt(root, del);
    EXPECT_EQ(presses, QStringList{"Delete"});
}

TEST_F(ScreenTest, SeguesPrepareThenShowTheirDestination)
{
    auto* firstScreen = new LoggingScreen(QStringLiteral("first"), log); // the navigation screen owns it
    LoggingScreen& first = *firstScreen;
    auto* nav = new NavigationScreen(firstScreen);
    PhoneWindow window;
    window.setRootScreen(nav);
    LoggingScreen second(QStringLiteral("second"), log);
    LoggingScreen modal(QStringLiteral("modal"), log);
    first.addSegue(QStringLiteral("toSecond"), Segue::Kind::Push, [&]() { return &second; });
    first.addSegue(QStringLiteral("toModal"), Segue::Kind::Present, [&]() { return &modal; });
    log.clear();

    EXPECT_FALSE(first.performSegue(QStringLiteral("unknown")));
    EXPECT_TRUE(first.performSegue(QStringLiteral("toSecond")));
    clock.advance(0.3);
    EXPECT_EQ(nav->topScreen(), &second);
    EXPECT_EQ(second.navigationScreen(), nav);
    EXPECT_EQ(log.first(), QStringLiteral("first.prepare toSecond"));
    EXPECT_TRUE(log.contains(QStringLiteral("first.didDisappear")));

    EXPECT_EQ(nav->pop(false), &second);
    EXPECT_EQ(nav->topScreen(), &first);
    EXPECT_EQ(second.parentWidget(), nullptr); // handed back to its owner

    EXPECT_TRUE(first.performSegue(QStringLiteral("toModal")));
    clock.advance(0.3);
    // Over the current context: the presentation covers the navigation screen, bar included.
    EXPECT_EQ(modal.parentWidget(), nav);
    EXPECT_EQ(modal.presentingScreen(), &first);
    first.dismiss(false);
    EXPECT_EQ(modal.parentWidget(), nullptr);
    window.setRootScreen(nullptr);
    delete nav;
}

TEST_F(ScreenTest, ARootReplacedGoesBackToItsOwnFormerParent)
{
    QWidget homeA;
    QWidget homeB;
    auto* a = new Screen(&homeA);
    auto* b = new Screen(&homeB);
    PhoneWindow window;
    window.setRootScreen(a);
    window.setRootScreen(b);
    EXPECT_EQ(a->parentWidget(), &homeA);
    EXPECT_EQ(b->parentWidget(), &window);
    window.setRootScreen(nullptr);
    EXPECT_EQ(b->parentWidget(), &homeB);
}

TEST_F(ScreenTest, StoryboardMakesRegisteredScreensAndKeepsSharedOnes)
{
    Storyboard::reset();
    int made = 0;
    Storyboard::registerScreen(
        QStringLiteral("Main"), QStringLiteral("player"),
        [&]() {
            ++made;
            return new Screen();
        },
        true);
    EXPECT_TRUE(Storyboard::contains(QStringLiteral("Main"), QStringLiteral("player")));
    EXPECT_EQ(Storyboard::instantiate(QStringLiteral("Main"), QStringLiteral("nothing")), nullptr);
    std::unique_ptr<Screen> one(Storyboard::instantiateInitial(QStringLiteral("Main")));
    ASSERT_NE(one, nullptr);
    Screen* shared = Storyboard::shared(QStringLiteral("Main"), QStringLiteral("player"));
    EXPECT_EQ(Storyboard::shared(QStringLiteral("Main"), QStringLiteral("player")), shared);
    EXPECT_EQ(made, 2);
    Storyboard::reset();
}

TEST(PhoneWindow, IsPortraitAndFitsTheScreen)
{
    EXPECT_EQ(PhoneWindow::fittedSize(QSize(2560, 1440)), QSize(390, 844));
    const QSize small = PhoneWindow::fittedSize(QSize(1366, 768));
    EXPECT_LE(small.height(), 768);
    EXPECT_NEAR(double(small.width()) / small.height(), 390.0 / 844.0, 0.01);
}
