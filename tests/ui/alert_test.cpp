#include "platform/ui/alert_controller.h"
#include "platform/ui/screen.h"
#include "tests/support/accessibility/accessibility_walk.h"
#include "tests/support/main_thread_probe.h"
#include "tests/support/screenshot/screenshot.h"

#include <QAccessible>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using platform::ui::AlertController;

TEST(AlertController, OpensWithoutBlockingAndRunsTheChosenActionAfterClosing)
{
    platform::ui::Screen screen;
    screen.resize(390, 844);
    screen.show();
    QStringList log;
    QString typed;
    QPointer<AlertController> alert =
        new AlertController(QStringLiteral("Rename"), QStringLiteral("New name"));
    alert->addTextField([](QLineEdit* field) { field->setPlaceholderText(QStringLiteral("Name")); });
    alert->addAction(QStringLiteral("Delete"), AlertController::ActionStyle::Destructive,
                     [&]() { log << QStringLiteral("delete"); });
    alert->addAction(QStringLiteral("Save"), AlertController::ActionStyle::Default, [&, alert]() {
        typed = alert->textFields().first()->text();
        log << QStringLiteral("save ") +
                   (alert->isVisible() ? QStringLiteral("open") : QStringLiteral("closed"));
    });
    alert->addAction(QStringLiteral("Cancel"), AlertController::ActionStyle::Cancel);
    screen.presentAlert(alert);
    // The call returned: the alert did not block, and it is open; a screen reader reads its title and message.
    ASSERT_EQ(AlertController::openAlerts().size(), 1);
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(alert);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->text(QAccessible::Name), QStringLiteral("Rename"));
    EXPECT_EQ(read->text(QAccessible::Description), QStringLiteral("New name"));
    EXPECT_TRUE(testing_support::isAccessible(alert));
    EXPECT_EQ(alert->actionTitles(), (QStringList{"Delete", "Save", "Cancel"}));
    EXPECT_EQ(alert->actionStyle(QStringLiteral("Delete")), AlertController::ActionStyle::Destructive);
    EXPECT_EQ(alert->textFields().first()->accessibleName(), QStringLiteral("Name"));

    ASSERT_TRUE(QTest::qWaitFor([&] { return !alert->isAppearing(); })); // keys count once it is in
    QTest::keyClicks(alert->textFields().first(), QStringLiteral("Morning walk"));
    // Answer with a real click on the button titled "Save".
    QPushButton* save = nullptr;
    for (auto* b : alert->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Save"))
            save = b;
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->accessibleName(), QStringLiteral("Save"));
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(log, QStringList{QStringLiteral("save closed")});
    EXPECT_EQ(typed, QStringLiteral("Morning walk"));
    EXPECT_TRUE(AlertController::openAlerts().isEmpty());
    EXPECT_FALSE(alert->answer(QStringLiteral("Delete"))); // one answer only
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alert.isNull());
}

TEST(AlertController, EscapeChoosesTheCancelActionAndUnknownTitlesAreRefused)
{
    bool cancelled = false;
    auto* alert =
        new AlertController(QStringLiteral("Share"), QString(), AlertController::Style::ActionSheet);
    alert->addAction(QStringLiteral("Cancel"), AlertController::ActionStyle::Cancel,
                     [&]() { cancelled = true; });
    alert->presentOver(nullptr);
    EXPECT_FALSE(alert->answer(QStringLiteral("Nope")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alert->isAppearing(); })); // keys count once it is in
    QTest::keyClick(alert, Qt::Key_Escape);
    EXPECT_TRUE(cancelled);
}

namespace {

// A key as a person presses it: to whatever has the keyboard focus in the alert's window.
void press(AlertController& alert, Qt::Key key)
{
    QWidget* target = alert.focusWidget() ? alert.focusWidget() : &alert;
    QTest::keyClick(target, key);
}

QPushButton* buttonTitled(AlertController& alert, const QString& title)
{
    for (auto* b : alert.findChildren<QPushButton*>())
        if (b->text() == title)
            return b;
    return nullptr;
}

} // namespace

// Desktop keys: Escape is the cancel action, or the only action when it destroys nothing; Enter never chooses
// a destructive action, whichever button has the focus.
TEST(AlertController, EscapeCancelsAndEnterNeverDestroys)
{
    using Style = AlertController::ActionStyle;
    const struct
    {
        const char* name;
        std::vector<std::pair<QString, Style>> actions;
        std::vector<Qt::Key> keys; // Tab moves the focus before the last key
        QString chosen;            // empty: the alert stays open
    } cases[] = {
        {"lone Close, Escape", {{"Close", Style::Default}}, {Qt::Key_Escape}, "Close"},
        {"lone Cancel, Escape", {{"Cancel", Style::Cancel}}, {Qt::Key_Escape}, "Cancel"},
        {"lone Close, Enter", {{"Close", Style::Default}}, {Qt::Key_Return}, "Close"},
        {"lone destructive, Escape", {{"Erase", Style::Destructive}}, {Qt::Key_Escape}, ""},
        {"lone destructive, Enter", {{"Erase", Style::Destructive}}, {Qt::Key_Return}, ""},
        {"delete confirmation, Enter",
         {{"Delete", Style::Destructive}, {"Cancel", Style::Cancel}},
         {Qt::Key_Return},
         "Cancel"},
        {"delete confirmation, Enter on the keypad",
         {{"Delete", Style::Destructive}, {"Cancel", Style::Cancel}},
         {Qt::Key_Enter},
         "Cancel"},
        {"delete confirmation, Tab then Enter",
         {{"Delete", Style::Destructive}, {"Cancel", Style::Cancel}},
         {Qt::Key_Tab, Qt::Key_Return},
         "Cancel"},
        {"delete confirmation, Escape",
         {{"Delete", Style::Destructive}, {"Cancel", Style::Cancel}},
         {Qt::Key_Escape},
         "Cancel"},
    };
    platform::ui::Screen screen;
    screen.resize(390, 844);
    screen.show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList chosen;
        QPointer<AlertController> alert =
            new AlertController(QStringLiteral("Title"), QStringLiteral("Text"));
        for (const auto& [title, style] : c.actions)
            alert->addAction(title, style, [&chosen, title = title] { chosen << title; });
        screen.presentAlert(alert);
        ASSERT_TRUE(QTest::qWaitForWindowActive(alert));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !alert->isAppearing(); }));
        if (c.actions.size() == 2) {
            QPushButton* cancel = buttonTitled(*alert, QStringLiteral("Cancel"));
            EXPECT_TRUE(cancel->hasFocus());
            EXPECT_TRUE(cancel->isDefault());
            EXPECT_FALSE(buttonTitled(*alert, QStringLiteral("Delete"))->isDefault());
        }
        for (Qt::Key key : c.keys)
            press(*alert, key);
        if (c.chosen.isEmpty()) {
            EXPECT_TRUE(chosen.isEmpty());
            EXPECT_EQ(AlertController::openAlerts().size(), 1);
            alert->withdraw(); // closes without running anything
            EXPECT_TRUE(chosen.isEmpty());
        } else {
            EXPECT_EQ(chosen, QStringList{c.chosen});
        }
        EXPECT_TRUE(AlertController::openAlerts().isEmpty());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(alert.isNull());
    }
}

// Titles and messages carry names the user typed: however long, the alert shows them whole or shortened with
// "…", never cut at its edge, and keeps its width.
// A server's error text of megabytes, on one line or many, and a title as long: cut to their start before the
// alert is built, so that laying it out and reading it to a screen reader cost what a short one does.
TEST(AlertController, TextsOfMegabytesAreCutBeforeTheAlertIsBuilt)
{
    const QString title(1 << 20, QLatin1Char('T'));
    const QString messages[] = {QString(4 << 20, QLatin1Char('E')),
                                QStringLiteral("a line of the message\n").repeated(200000)};
    for (const QString& message : messages) {
        testing_support::MainThreadProbe probe;
        auto* alert = new AlertController(title, message);
        alert->addAction(QStringLiteral("Close"), AlertController::ActionStyle::Cancel);
        alert->presentOver(nullptr);
        QCoreApplication::processEvents();
        EXPECT_TRUE(testing_support::isAccessible(alert));
        EXPECT_LT(probe.longestGapMs(), testing_support::kAnsweringGapMs);
        EXPECT_EQ(alert->title().size(), AlertController::kMaxTitleCharacters + 1);
        EXPECT_EQ(alert->message().size(), AlertController::kMaxMessageCharacters + 1);
        EXPECT_TRUE(alert->message().endsWith(QStringLiteral("…")));
        EXPECT_TRUE(message.startsWith(alert->message().chopped(1)));
        EXPECT_EQ(alert->accessibleDescription(), alert->message());
        EXPECT_LE(alert->width(), AlertController::kMaxWidth);
        EXPECT_TRUE(testing_support::saveScreenshot(
            *alert, message.contains(QLatin1Char('\n')) ? QStringLiteral("alert_megabytes_many_lines.png")
                                                        : QStringLiteral("alert_megabytes_one_line.png")));
        alert->answer(QStringLiteral("Close"));
    }
}

TEST(AlertController, LongNamesWrapInsideTheAlert)
{
    const QString name = QStringLiteral("Interview_with_the_whole_neighbourhood_association_recorded_in_the_hall.m4a");
    auto* alert = new AlertController(name, QStringLiteral("Do you want to delete ") + name + QStringLiteral("?"));
    alert->addAction(QStringLiteral("Delete"), AlertController::ActionStyle::Destructive);
    alert->addAction(QStringLiteral("Cancel"), AlertController::ActionStyle::Cancel);
    alert->presentOver(nullptr);
    QCoreApplication::processEvents();
    EXPECT_LE(alert->width(), 400);
    EXPECT_TRUE(testing_support::saveScreenshot(*alert, QStringLiteral("alert_long_name.png")));
    alert->answer(QStringLiteral("Cancel"));
}
