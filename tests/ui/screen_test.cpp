#include "platform/ui/alert_controller.h"
#include "platform/ui/navigation_screen.h"
#include "platform/ui/phone_window.h"
#include "platform/ui/screen.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/ui_clock.h"
#include "tests/support/focus_sweep/focus_sweep.h"
#include "tests/support/window_click/window_click.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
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
// or focus; Escape closes it and the focus goes back to the button that opened it. The sheet lets what it
// covers show through, so the covered screen's controls stay drawn (and within reach of a program) all along.
TEST_F(ScreenTest, InputGoesOnlyToTheScreenOnTop)
{
    using testing_support::clickAt;
    using testing_support::windowCentre;
    QStringList presses;
    ButtonsScreen root({"Open", "Delete"}, 100, presses);
    ButtonsScreen sheet({"Close", "Rename"}, 150, presses);
    sheet.setBackgroundColor(QColor(255, 255, 255, 200));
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

namespace {

// The names of the stops one whole Tab cycle from the current focus passes, sorted (the cycle ends where it
// began; at most limit stops).
QStringList tabCycle(int limit = 40)
{
    QStringList stops;
    QWidget* start = nullptr;
    for (int tab = 0; tab < limit; ++tab) {
        press(Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        if (focus == start)
            break;
        if (!start)
            start = focus;
        stops << focusName();
    }
    stops.sort();
    return stops;
}

} // namespace

// Keys typed in the first moments of a presentation, while the screen on top is still fading in, reach
// neither the screen below (where the focus still is) nor the new one; once it has appeared, they reach it.
TEST_F(ScreenTest, KeysTypedWhileAScreenFadesInGoNowhere)
{
    QStringList presses;
    ButtonsScreen root({"Open", "Delete"}, 100, presses);
    ButtonsScreen sheet({"Close", "Rename"}, 150, presses);
    QObject::connect(root.button("Open"), &QPushButton::clicked, [&] { root.present(&sheet, true); });
    root.resize(390, 844);
    root.show();
    QApplication::setActiveWindow(&root);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
    root.button("Open")->setFocus();
    press(Qt::Key_Space);
    ASSERT_EQ(root.presentedScreen(), &sheet);
    // Space, Tab, Tab, Space and Return, 10 ms apart, from the moment the sheet is presented; and keys sent
    // straight at the controls below and at the sheet's own.
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Space, Qt::Key_Return}) {
        press(key);
        QTest::keyClick(root.button("Delete"), Qt::Key_Space);
        QTest::keyClick(sheet.button("Rename"), Qt::Key_Space);
        clock.advance(0.01);
    }
    EXPECT_EQ(presses, QStringList{"Open"});
    EXPECT_TRUE(sheet.isAppearing());
    clock.advance(0.3);
    ASSERT_FALSE(sheet.isAppearing());
    EXPECT_EQ(QApplication::focusWidget(), &sheet);
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    press(Qt::Key_Space);
    EXPECT_EQ(presses, (QStringList{"Open", "Rename"}));
}

// Tab reaches a control only while a person sees it: not under a panel, not in a drawer closed to nothing,
// not faded out; a control half under the panel, under a veil that lets clicks through, or scrolled out of
// its scroll area (Tab scrolls to it) is seen. Uncovered, a control is back in the chain. A key meant for a
// control that a panel now covers does nothing there, and the keyboard moves to what is seen.
TEST_F(ScreenTest, TabReachesOnlyWhatAPersonSees)
{
    QStringList presses;
    ButtonsScreen root({"Seen", "Under panel", "Half under", "In drawer", "Faded", "Under glass"}, 20,
                       presses);
    root.resize(390, 844);
    const auto place = [&](const char* name, QWidget* parent, QRect at) {
        root.button(QString::fromLatin1(name))->setParent(parent);
        root.button(QString::fromLatin1(name))->setGeometry(at);
    };
    auto* panel = new View(&root); // over "Under panel" and the upper half of "Half under"
    panel->setBackgroundColor(Qt::darkGray);
    panel->setGeometry(0, 100, 390, 142);
    auto* inPanel = new QPushButton(QStringLiteral("In panel"), panel);
    inPanel->setAccessibleName(inPanel->text());
    inPanel->setGeometry(40, 30, 200, 44);
    panel->hide();
    auto* drawer = new QWidget(&root);
    drawer->setGeometry(0, 400, 390, 0);
    place("In drawer", drawer, QRect(40, 0, 200, 44));
    auto* faded = new View(&root);
    faded->setGeometry(0, 480, 390, 60);
    setAlpha(faded, 0.0);
    place("Faded", faded, QRect(40, 8, 200, 44));
    auto* glass = new View(&root);
    glass->setBackgroundColor(QColor(0, 0, 0, 60));
    glass->setGeometry(0, 500, 390, 140);
    glass->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* scroll = new QScrollArea(&root);
    scroll->setGeometry(0, 700, 390, 100);
    auto* content = new QWidget;
    content->resize(370, 400);
    auto* scrolled = new QPushButton(QStringLiteral("Scrolled"), content);
    scrolled->setAccessibleName(scrolled->text());
    scrolled->setGeometry(40, 330, 200, 44);
    scroll->setWidget(content);
    scroll->setFocusPolicy(Qt::NoFocus);
    root.show();
    QApplication::setActiveWindow(&root);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&root));

    // A key at a control the panel came over: nothing pressed, and Tab goes on among what is seen.
    root.button("Under panel")->setFocus();
    panel->show();
    panel->raise();
    press(Qt::Key_Space);
    EXPECT_TRUE(presses.isEmpty()) << presses.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(QApplication::focusWidget(), &root);

    const struct
    {
        const char* state;
        std::function<void()> change;
        QStringList stops;
    } states[] = {
        {"a panel open, the drawer closed",
         [] {},
         {"Half under", "In panel", "Scrolled", "Seen", "Under glass"}},
        {"the panel closed",
         [&] { panel->hide(); },
         {"Half under", "Scrolled", "Seen", "Under glass", "Under panel"}},
        {"the drawer open, the faded view back",
         [&] {
             drawer->resize(390, 60);
             setAlpha(faded, 1.0);
         },
         {"Faded", "Half under", "In drawer", "Scrolled", "Seen", "Under glass", "Under panel"}},
    };
    for (const auto& s : states) {
        SCOPED_TRACE(s.state);
        s.change();
        EXPECT_EQ(tabCycle(), s.stops);
    }
    scrolled->setFocus();
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    scroll->verticalScrollBar()->setValue(0);
    press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), scrolled);
    EXPECT_TRUE(scroll->viewport()->rect().contains(
        QRect(scrolled->mapTo(scroll->viewport(), QPoint(0, 0)), scrolled->size())))
        << "Tab scrolled to it";
    EXPECT_TRUE(presses.isEmpty());
}

namespace {

AlertController* lastAlert()
{
    const QList<AlertController*> alerts = AlertController::openAlerts();
    return alerts.isEmpty() ? nullptr : alerts.last();
}

void withdrawAlerts()
{
    for (AlertController* alert : AlertController::openAlerts())
        alert->withdraw();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// Everything that comes over a screen, opened by a key and by a click: a screen, a screen over a presented one,
// an alert, a prompt, a veil over running work. Keys typed while it comes in reach nothing; once up it has the
// keyboard and Tab stays inside it; Escape closes it (a veil stays); once gone, the keyboard is on a control a
// person sees.
TEST_F(ScreenTest, EverythingOverAScreenHoldsTheKeyboardFromItsEntranceOnAndGivesItBack)
{
    using testing_support::clickAt;
    using testing_support::windowCentre;
    QStringList presses;
    ButtonsScreen root({"Open", "Delete"}, 100, presses);
    ButtonsScreen sheet({"Close", "Rename", "Open more"}, 150, presses);
    ButtonsScreen more({"Done", "Share"}, 200, presses);
    more.setBackgroundColor(QColor(255, 255, 255, 200)); // the sheet shows through: its controls stay drawn
    auto* veil = new View(&sheet);
    veil->setBackgroundColor(QColor(0, 0, 0, 50));
    auto* ring = new View(veil);
    ring->setAccessibleName(QStringLiteral("In progress"));
    ring->setFocusPolicy(Qt::TabFocus);
    ring->setGeometry(100, 300, 190, 100);
    Screen::markAsVeil(veil, ring);
    veil->hide();
    root.resize(390, 844);
    veil->setGeometry(0, 0, 390, 844);
    root.show();
    QApplication::setActiveWindow(&root);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
    const auto wait = [&](double seconds) {
        // The alert's entrance runs on the real clock's timers too, where a test clock steps the screens.
        clock.advance(seconds);
        QTest::qWait(static_cast<int>(seconds * 1000) / 4);
        QCoreApplication::processEvents();
    };
    const auto activate = [&](QPushButton* button, bool byKey) {
        if (byKey) {
            button->setFocus();
            QTest::keyClick(button, Qt::Key_Space);
        } else {
            clickAt(root, windowCentre(*button));
        }
    };
    enum class Opens { Alert, Prompt };
    const auto alertFrom = [&](Screen& screen, Opens what) {
        auto* alert = new AlertController(QStringLiteral("Rename"), QString());
        if (what == Opens::Prompt)
            alert->addTextField();
        alert->addAction(QStringLiteral("Save"));
        alert->addAction(QStringLiteral("Cancel"), AlertController::ActionStyle::Cancel);
        screen.presentAlert(alert);
    };
    QMetaObject::Connection openAction;
    const auto onOpen = [&](QPushButton* button, std::function<void()> action) {
        QObject::disconnect(openAction);
        openAction = QObject::connect(button, &QPushButton::clicked, action);
    };
    const auto presented = [](Screen& over) {
        return [&over]() -> QWidget* {
            Screen* shown = over.presentedScreen();
            return shown && !shown->isClosing() ? shown : nullptr;
        };
    };
    const auto showSheet = [&] {
        root.present(&sheet, true);
        wait(0.35);
    };
    const struct
    {
        const char* what;
        bool overSheet; // opened from the sheet, else from the root
        std::function<void()> action;
        std::function<QWidget*()> overlay;
        bool escapeCloses;
        std::function<void()> close;
    } cases[] = {
        {"a screen", false, [&] { root.present(&sheet, true); }, presented(root), true, {}},
        {"a screen over a presented one", true, [&] { sheet.present(&more, true); }, presented(sheet), true,
         {}},
        {"an alert", true, [&] { alertFrom(sheet, Opens::Alert); }, lastAlert, true, {}},
        {"a prompt", true, [&] { alertFrom(sheet, Opens::Prompt); }, lastAlert, true, {}},
        {"a veil over running work", true, [&] { veil->show(); },
         [&]() -> QWidget* { return veil->isVisible() ? ring : nullptr; }, false, [&] { veil->hide(); }},
    };
    for (const auto& c : cases) {
        for (const bool byKey : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (byKey ? ", opened by a key" : ", opened by a click"));
            if (c.overSheet)
                showSheet();
            QPushButton* opener = c.overSheet ? sheet.button("Open more") : root.button("Open");
            onOpen(opener, c.action);
            testing_support::OverlayWalk walk{[&] { activate(opener, byKey); }, wait, c.overlay,
                                              c.escapeCloses, c.close};
            const QStringList problems = testing_support::overlayWalkProblems(walk);
            EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(QApplication::focusWidget(), opener) << "back where it was: " << focusName().toStdString();
            EXPECT_EQ(presses, QStringList{opener->accessibleName()}) << "only the opener was pressed";
            withdrawAlerts();
            root.dismiss(false);
            presses.clear();
        }
    }
    QObject::disconnect(openAction);
}

// A prompt belongs to the screen that asked: it stays centred over the window as the window changes size, and
// it closes, with no action chosen, when that screen goes; the keyboard is then on the screen below.
TEST_F(ScreenTest, APromptStaysOverItsScreenAndClosesWithIt)
{
    QStringList presses;
    ButtonsScreen root({"Open", "Delete"}, 100, presses);
    ButtonsScreen sheet({"Close", "Rename"}, 150, presses);
    root.resize(390, 844);
    root.show();
    QApplication::setActiveWindow(&root);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
    root.button("Open")->setFocus();
    root.present(&sheet, false);
    bool saved = false;
    QPointer<AlertController> prompt = new AlertController(QStringLiteral("Enter Name"), QString());
    prompt->addTextField();
    prompt->addAction(QStringLiteral("Save"), AlertController::ActionStyle::Default, [&] { saved = true; });
    prompt->addAction(QStringLiteral("Cancel"), AlertController::ActionStyle::Cancel);
    sheet.presentAlert(prompt);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(prompt));
    for (const QSize size : {QSize(800, 600), QSize(1280, 1024), QSize(390, 844)}) {
        root.resize(size);
        QCoreApplication::processEvents();
        EXPECT_LE((prompt->frameGeometry().center() - root.frameGeometry().center()).manhattanLength(), 2)
            << size.width() << "x" << size.height();
    }
    // The screen goes (its own Cancel, say): so does its prompt.
    root.dismiss(false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(AlertController::openAlerts().isEmpty());
    EXPECT_FALSE(saved);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(prompt.isNull());
    EXPECT_EQ(QApplication::focusWidget(), root.button("Open")) << focusName().toStdString();
}

// Escape typed at a control that something now covers — a screen over its own, or a veil over running work —
// closes nothing under the cover: not the covered screen, not the one on top.
TEST_F(ScreenTest, EscapeAtACoveredControlClosesNothingUnderTheCover)
{
    QStringList presses;
    ButtonsScreen root({"Open", "Delete"}, 100, presses);
    ButtonsScreen sheet({"Close", "Rename"}, 150, presses);
    ButtonsScreen more({"Done", "Share"}, 200, presses);
    auto* veil = new View(&sheet);
    veil->setBackgroundColor(QColor(0, 0, 0, 50));
    veil->hide();
    Screen::markAsVeil(veil);
    root.resize(390, 844);
    veil->setGeometry(0, 0, 390, 844);
    root.show();
    QApplication::setActiveWindow(&root);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
    const struct
    {
        const char* what;
        std::function<void()> cover;
        std::function<void()> uncover;
    } covers[] = {
        {"a screen over it",
         [&] {
             sheet.present(&more, false);
             ASSERT_EQ(sheet.presentedScreen(), &more);
         },
         [&] { sheet.dismiss(false); }},
        {"a veil over it", [&] { veil->show(); }, [&] { veil->hide(); }},
    };
    for (const auto& c : covers) {
        SCOPED_TRACE(c.what);
        root.present(&sheet, false);
        c.cover();
        // A focus left behind on the covered control (a timer's setFocus) and a key typed before it is moved.
        // A reader is told only of what is drawn on top, as Tab reaches only that.
        EXPECT_TRUE(testing_support::everyShownObjectSeen(&root));
        sheet.button("Rename")->setFocus();
        QTest::keyClick(sheet.button("Rename"), Qt::Key_Escape);
        clock.advance(0.35);
        QCoreApplication::processEvents();
        EXPECT_EQ(root.presentedScreen(), &sheet);
        EXPECT_FALSE(sheet.isClosing());
        EXPECT_TRUE(more.isHidden() || (sheet.presentedScreen() == &more && !more.isClosing()))
            << "the cover stays too";
        c.uncover();
        root.dismiss(false);
    }
}

namespace {

// Whether a screen reader holding widget's object is told it is shown.
bool readsAsShown(QWidget* widget)
{
    QAccessibleInterface* object = QAccessible::queryAccessibleInterface(widget);
    return object && !object->state().invisible;
}

} // namespace

// A screen drawn opaque over the whole of another hides what it covers once it has come in (a reader holding
// a covered control is told it is not shown), and shows it again as its exit begins, the keyboard back on
// what opened it; a sheet through which the screen shows leaves it drawn. What the app hides or shows under
// the cover meanwhile is so once the cover has gone, and a screen presented over a whole one hides that.
TEST_F(ScreenTest, AWholeCoverHidesWhatItCoversWhileItIsUp)
{
    QStringList presses;
    ButtonsScreen root({"Open", "Delete", "Later"}, 100, presses);
    ButtonsScreen whole({"Close"}, 150, presses);
    ButtonsScreen over({"Done"}, 200, presses);
    ButtonsScreen card({"Cancel"}, 150, presses);
    card.setBackgroundColor(QColor(0, 0, 0, 120));
    root.button("Later")->hide();
    root.resize(390, 844);
    root.show();
    QApplication::setActiveWindow(&root);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
    QWidget* open = root.button("Open");
    open->setFocus();

    root.present(&whole, true);
    clock.advance(0.2);
    EXPECT_TRUE(readsAsShown(open)) << "drawn under the fade";
    clock.advance(0.15);
    EXPECT_FALSE(readsAsShown(open));
    EXPECT_FALSE(readsAsShown(root.button("Delete")));
    EXPECT_TRUE(readsAsShown(whole.button("Close")));
    EXPECT_TRUE(testing_support::everyShownObjectSeen(&root));
    EXPECT_EQ(QApplication::focusWidget(), &whole) << focusName().toStdString();

    // Under the cover the app hides one control and shows another: both wait for the cover to go.
    root.button("Delete")->hide();
    root.button("Later")->show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(readsAsShown(root.button("Later")));

    // A screen over the whole one hides it in turn; as that goes, the whole one is back, its cover kept.
    whole.present(&over, false);
    EXPECT_FALSE(readsAsShown(whole.button("Close")));
    over.dismiss(false);
    EXPECT_TRUE(readsAsShown(whole.button("Close")));
    EXPECT_FALSE(readsAsShown(open));

    press(Qt::Key_Escape);
    ASSERT_TRUE(whole.isClosing());
    EXPECT_TRUE(readsAsShown(open)) << "drawn under the exit";
    EXPECT_EQ(QApplication::focusWidget(), open) << focusName().toStdString();
    clock.advance(0.35);
    EXPECT_TRUE(root.button("Delete")->isHidden());
    EXPECT_TRUE(readsAsShown(root.button("Later")));

    // A card over a dimmed backdrop leaves the screen under it drawn.
    root.present(&card, false);
    EXPECT_TRUE(readsAsShown(open));
    root.dismiss(false);
}
