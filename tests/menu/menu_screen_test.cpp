#include "controls/maker_links.h"
#include "controls/overlay_helpers.h"
#include "menu/menu_rows.h"
#include "menu/ov_menu_cells.h"
#include "menu/ov_menu_view_controller.h"
#include "menu/ui_device_hardware.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/share_sheet.h"
#include "platform/ui/view.h"
#include "tests/support/accessibility/accessibility_walk.h"
#include "tests/support/disk_watch/held_disk_work.h"
#include "tests/support/event_wait/event_wait.h"
#include "tests/support/focus_sweep/focus_sweep.h"
#include "tests/support/menu/menu_fixture.h"
#include "tests/support/screenshot/clipped_text.h"
#include "tests/support/window_click/window_click.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace OVBasePackage;
using testing_support::MenuFixture;

// A share item that is the same for every activity.
class FixedProvider : public ActivityItemProvider
{
public:
    explicit FixedProvider(QVariant value) : ActivityItemProvider(QString()), value_(std::move(value)) {}
    QVariant item(const QString&) const override { return value_; }

private:
    QVariant value_;
};

// A share item that names the activity it was asked for, and remembers the askings.
class ActivityProvider : public ActivityItemProvider
{
public:
    ActivityProvider() : ActivityItemProvider(QString()) {}
    QVariant item(const QString& activityType) const override
    {
        asked.append(activityType);
        return QStringLiteral("Text for ") + activityType;
    }
    mutable QStringList asked;
};

class MenuScreenTest : public ::testing::Test
{
protected:
    OVMenuViewController* open(OVMenuConfiguration configuration = {})
    {
        presentMenu(*fixture.host, configuration);
        auto* menu = qobject_cast<OVMenuViewController*>(fixture.host->presentedScreen());
        EXPECT_NE(menu, nullptr);
        return menu;
    }

    static OVMenuConfiguration appConfiguration()
    {
        OVMenuConfiguration c(
            false, QStringLiteral("Aurivander"), otherApps()[10].appId, otherApps()[10].appId,
            QStringLiteral("https://video.example/tutorial"), QString(),
            QStringLiteral("https://social.example/t"), QStringLiteral("https://social.example/f"),
            QStringLiteral("https://social.example/i"), QStringLiteral("https://social.example/tt"),
            QStringLiteral("https://social.example/yt"), {}, nullptr, nullptr, QString());
        return c;
    }

    MenuFixture fixture;
};

TEST_F(MenuScreenTest, ThePanelSlidesInAndShowsTheRows)
{
    OVMenuViewController* menu = open(appConfiguration());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->menuLeftOffset(), -OVMenuViewController::kPanelWidth);
    EXPECT_EQ(platform::ui::alpha(menu->backgroundView), 0.0);
    fixture.clock.advance(OVMenuViewController::kSlideSeconds);
    EXPECT_EQ(menu->menuLeftOffset(), 0.0);
    EXPECT_NEAR(platform::ui::alpha(menu->backgroundView), 0.2, 1e-9);
    EXPECT_NEAR(platform::ui::alpha(menu->closeImage), 1.0, 1e-9);

    // Tutorial, the six built-in rows; then the heading and eleven apps (the app itself is left out).
    EXPECT_EQ(menu->tblView->numberOfRows(0), 7);
    EXPECT_EQ(menu->tblView->numberOfRows(1), 12);
    auto* first = qobject_cast<OVActionMenuCell*>(menu->tblView->cellAt(0, 0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->titleLabel->text(), QStringLiteral("Tutorial"));
    auto* heading = qobject_cast<OVActionMenuCell*>(menu->tblView->cellAt(1, 0));
    ASSERT_NE(heading, nullptr);
    EXPECT_FALSE(heading->lineView->isVisibleTo(heading));
    auto* oskira = qobject_cast<OVAppMenuCell*>(menu->tblView->cellAt(1, 1));
    ASSERT_NE(oskira, nullptr);
    EXPECT_EQ(oskira->titleLabel->text(), QStringLiteral("Oskira"));
    EXPECT_FALSE(oskira->iconView->image().isNull());

    EXPECT_FALSE(MenuFixture::screenshot(fixture.host.get(), QStringLiteral("side_menu")).isEmpty());
    // The close symbol stands inside the window, clear of its edge.
    EXPECT_LE(menu->closeImage->geometry().right(), menu->width() - 4);
    EXPECT_GE(menu->closeImage->geometry().left(), static_cast<int>(OVMenuViewController::kPanelWidth));
}

// In the narrowest window the panel gives up width so that the close symbol stays inside the window beside
// it, and the rows' texts stay whole.
TEST_F(MenuScreenTest, InANarrowWindowThePanelLeavesRoomForTheCloseSymbol)
{
    fixture.host->resize(331, 586);
    OVMenuViewController* menu = open(appConfiguration());
    ASSERT_NE(menu, nullptr);
    fixture.clock.advance(OVMenuViewController::kSlideSeconds);
    ASSERT_EQ(menu->width(), 331);
    EXPECT_LT(menu->panelWidth(), static_cast<int>(OVMenuViewController::kPanelWidth));
    const QRect close = menu->closeImage->geometry();
    EXPECT_TRUE(menu->rect().contains(close));
    EXPECT_GE(close.left(), menu->panelWidth());
    EXPECT_EQ(menu->childAt(close.center()), menu->closeImage);
    EXPECT_FALSE(MenuFixture::screenshot(fixture.host.get(), QStringLiteral("side_menu_331")).isEmpty());
}

// At the narrowest window every row lies whole within the panel: texts wrap or end in "…", the social row's
// gaps give way, and Tab through the rows scrolls only up and down, never sideways.
TEST_F(MenuScreenTest, AtTheNarrowestWindowTheRowsFitThePanelAndTabNeverScrollsSideways)
{
    fixture.host->resize(331, 586);
    OVMenuViewController* menu = open(appConfiguration());
    ASSERT_NE(menu, nullptr);
    fixture.clock.advance(OVMenuViewController::kSlideSeconds);
    auto* scroll = menu->tblView->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    QApplication::setActiveWindow(fixture.host.get());
    menu->tblView->cellAt(0, 0)->setFocus(Qt::TabFocusReason);
    const int rows = menu->tblView->numberOfRows(0) + menu->tblView->numberOfRows(1) + 4; // the social row's
    for (int stop = 0; stop < rows; ++stop) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        if (!scroll->widget()->isAncestorOf(focus))
            break; // past the rows (the close symbol)
        SCOPED_TRACE(focus->accessibleName().toStdString());
        EXPECT_EQ(scroll->horizontalScrollBar()->value(), 0);
        EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width());
        const QRect shown(focus->mapTo(scroll->viewport(), QPoint(0, 0)), focus->size());
        EXPECT_GE(shown.left(), 0);
        EXPECT_LE(shown.right(), scroll->viewport()->width() - 1);
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    EXPECT_EQ(testing_support::clippedTexts(*menu), QStringList{});
    EXPECT_FALSE(
        MenuFixture::screenshot(fixture.host.get(), QStringLiteral("side_menu_331_tabbed")).isEmpty());
}

// Every row is a named button that Tab reaches in the order shown and Return selects; Escape closes the menu.
TEST_F(MenuScreenTest, TheMenuIsUsableFromTheKeyboardAndByAScreenReader)
{
    fixture.opener.setOpenableSchemes({QStringLiteral("https")});
    OVMenuViewController* menu = open(appConfiguration());
    ASSERT_NE(menu, nullptr);
    fixture.clock.advance(OVMenuViewController::kSlideSeconds);
    EXPECT_TRUE(testing_support::isAccessible(menu));

    const QStringList order = testing_support::tabOrder(menu);
    ASSERT_GE(order.size(), 7 + 12 + 5);
    EXPECT_EQ(order.mid(0, 4),
              (QStringList{QStringLiteral("Tutorial"), QStringLiteral("Contact Us!"),
                           QStringLiteral("Tell a Friend"), QStringLiteral("Leave a Review")}));
    EXPECT_EQ(order.mid(6, 5),
              (QStringList{QStringLiteral("Twitter"), QStringLiteral("Facebook"), QStringLiteral("Instagram"),
                           QStringLiteral("TikTok"), QStringLiteral("YouTube")}));
    EXPECT_EQ(order.value(12), QStringLiteral("Oskira"));
    EXPECT_EQ(order.last(), QStringLiteral("Close"));

    // Return on the first other app opens its store page, as a tap does.
    OVMenuCell* oskira = menu->tblView->cellAt(1, 1);
    oskira->setFocus(Qt::TabFocusReason);
    QTest::keyClick(oskira, Qt::Key_Return);
    EXPECT_EQ(fixture.opener.opened(), QStringList{MakerLinks::storePage(otherApps()[0].appId)});

    QPointer<OVMenuViewController> guard(menu);
    QTest::keyClick(oskira, Qt::Key_Escape);
    fixture.clock.advance(OVMenuViewController::kSlideSeconds);
    MenuFixture::drain();
    EXPECT_EQ(fixture.host->presentedScreen(), nullptr);
}

TEST_F(MenuScreenTest, TapsOpenLinksAndLeaveTheMenuOpen)
{
    fixture.opener.setOpenableSchemes({QStringLiteral("https")});
    OVMenuConfiguration configuration = appConfiguration();
    configuration.isPro = true;
    configuration.appIdPro = QStringLiteral("777");
    OVMenuViewController* menu = open(configuration);
    ASSERT_NE(menu, nullptr);
    fixture.clock.advance(0.3);

    // A real click on the first other app's cell.
    QTest::mouseClick(menu->tblView->cellAt(1, 1), Qt::LeftButton);
    EXPECT_EQ(fixture.opener.opened(), QStringList{MakerLinks::storePage(otherApps()[0].appId)});

    auto* social = qobject_cast<OVSocialMenuCell*>(menu->tblView->cellAt(0, 6));
    ASSERT_NE(social, nullptr);
    QTest::mouseClick(social->tiktokButton, Qt::LeftButton);
    EXPECT_EQ(fixture.opener.opened().last(), QStringLiteral("https://social.example/tt"));

    menu->tblView->selectRow(0, 3); // "Leave a Review": the pro edition's identifier
    EXPECT_EQ(fixture.opener.opened().last(), MakerLinks::reviewPage(QStringLiteral("777")));
    EXPECT_EQ(fixture.host->presentedScreen(), menu);
}

TEST_F(MenuScreenTest, ContactUsWritesTheSupportMail)
{
    OVMenuConfiguration configuration = appConfiguration();
    configuration.additionalContactUsInfo = QStringLiteral("Profile 12");
    OVMenuViewController* menu = open(configuration);
    ASSERT_NE(menu, nullptr);

    fixture.mail.available = false;
    menu->contactUs();
    ASSERT_NE(MenuFixture::lastAlert(), nullptr);
    EXPECT_EQ(MenuFixture::lastAlert()->title(), QStringLiteral("Email is not configured on this device"));
    EXPECT_EQ(MenuFixture::lastAlert()->actionTitles(), QStringList{QStringLiteral("Close")});
    MenuFixture::closeAlerts();
    EXPECT_TRUE(fixture.mail.composed.isEmpty());

    fixture.mail.available = true;
    menu->contactUs();
    EXPECT_TRUE(fixture.mail.composed.isEmpty()); // the support data arrives once the disk told its room
    ASSERT_TRUE(testing_support::waitUntil([&] { return !fixture.mail.composed.isEmpty(); }));
    ASSERT_EQ(fixture.mail.composed.size(), 1);
    const auto& message = fixture.mail.composed.first();
    EXPECT_EQ(message.to, QStringList{MakerLinks::supportAddress()});
    EXPECT_EQ(message.subject, QStringLiteral("Aurivander Support Question"));
    // The versions come from the build, through the app's own information list.
    EXPECT_TRUE(message.body.startsWith(
        QStringLiteral("\n\n\n\nApp Version : " AUR_PROJECT_VERSION " (" AUR_PROJECT_VERSION ")\n")))
        << message.body.toStdString();
    EXPECT_TRUE(message.body.contains(QStringLiteral("\nDevice: ") + UIDeviceHardware::platformString() +
                                      QStringLiteral("\nOS: ")));
    // The free space itself moves while other programs write (its rules have their own table).
    EXPECT_TRUE(message.body.contains(QRegularExpression(QStringLiteral("\nFree Space: \\d+ [MG]b\n"))));
    EXPECT_TRUE(message.body.endsWith(QStringLiteral("\nProfile 12\n")));
    EXPECT_EQ(MenuFixture::lastAlert(), nullptr);

    // A mail program that cannot be started is said.
    fixture.mail.composes = false;
    menu->contactUs();
    ASSERT_TRUE(testing_support::waitUntil([&] { return fixture.mail.composed.size() == 2; }));
    ASSERT_NE(MenuFixture::lastAlert(), nullptr);
    EXPECT_EQ(MenuFixture::lastAlert()->title(), QStringLiteral("Email is not configured on this device"));
    MenuFixture::closeAlerts();
}

TEST_F(MenuScreenTest, TellAFriendSharesTheProvidersItemsAndThanks)
{
    OVMenuConfiguration configuration = appConfiguration();
    configuration.tellAFriendTextProvider = std::make_shared<FixedProvider>(QStringLiteral("Try it"));
    OVMenuViewController* menu = open(configuration);
    ASSERT_NE(menu, nullptr);
    menu->tellAFriend();
    auto sheets = fixture.host->window()->findChildren<platform::ui::ShareSheet*>();
    ASSERT_EQ(sheets.size(), 1);
    ASSERT_EQ(sheets.first()->items().size(), 1);
    EXPECT_EQ(sheets.first()->items().first().text, QStringLiteral("Try it"));
    EXPECT_TRUE(sheets.first()->choose(QStringLiteral("Copy")));
    MenuFixture::drain();
    auto* label = qobject_cast<QLabel*>(viewWithTag(overlayHost(*menu), kCompletionTextTag));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("Thank you for sharing Aurivander!"));
}

// The image goes to the disk through the file worker: while that disk stands still, Tell a Friend makes no
// file-system call on the main thread and opens no sheet; once it answers, the sheet offers the text and the
// written image.
TEST_F(MenuScreenTest, TellAFriendWritesItsImageWithoutHoldingTheWindow)
{
    OVMenuConfiguration configuration = appConfiguration();
    configuration.tellAFriendTextProvider = std::make_shared<FixedProvider>(QStringLiteral("Try it"));
    QImage picture(32, 32, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    configuration.tellAFriendImageProvider = std::make_shared<FixedProvider>(picture);
    OVMenuViewController* menu = open(configuration);
    ASSERT_NE(menu, nullptr);
    auto sheets = [this] { return fixture.host->window()->findChildren<platform::ui::ShareSheet*>(); };
    {
        testing_support::HeldDiskClick held([&] {
            menu->tellAFriend();
            menu->tellAFriend(); // a second ask while the first waits opens no second sheet
        });
        EXPECT_EQ(held.calls, std::vector<std::string>{});
        EXPECT_LT(held.longestGapMs, testing_support::kAnsweringGapMs);
        EXPECT_TRUE(sheets().isEmpty());
    }
    ASSERT_TRUE(testing_support::waitUntil([&] { return !sheets().isEmpty(); }));
    ASSERT_EQ(sheets().size(), 1);
    const QList<platform::ui::ShareSheet::Item> items = sheets().first()->items();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].text, QStringLiteral("Try it"));
    EXPECT_EQ(QImage(items[1].file.toLocalFile()).pixelColor(3, 3), QColor(Qt::red));
    EXPECT_TRUE(sheets().first()->choose(QStringLiteral("Cancel")));
}

// What is shared is what the providers give for the activity the user picked.
TEST_F(MenuScreenTest, TellAFriendAsksTheProvidersForThePickedActivity)
{
    OVMenuConfiguration configuration = appConfiguration();
    auto provider = std::make_shared<ActivityProvider>();
    configuration.tellAFriendTextProvider = provider;
    OVMenuViewController* menu = open(configuration);
    ASSERT_NE(menu, nullptr);
    menu->tellAFriend();
    auto sheets = fixture.host->window()->findChildren<platform::ui::ShareSheet*>();
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_TRUE(sheets.first()->choose(QStringLiteral("Copy")));
    EXPECT_EQ(provider->asked.last(), QString::fromLatin1(platform::ui::ShareSheet::kCopy));
    EXPECT_EQ(fixture.pasteboard.string(), QStringLiteral("Text for copy"));
}

TEST_F(MenuScreenTest, WithoutProvidersTheSheetHasNoItems)
{
    OVMenuViewController* menu = open(appConfiguration());
    ASSERT_NE(menu, nullptr);
    menu->tellAFriend();
    auto sheets = fixture.host->window()->findChildren<platform::ui::ShareSheet*>();
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_TRUE(sheets.first()->items().isEmpty());
    EXPECT_TRUE(sheets.first()->choose(QStringLiteral("Cancel")));
    MenuFixture::drain();
    EXPECT_EQ(viewWithTag(overlayHost(*menu), kCompletionTextTag), nullptr);
}

TEST_F(MenuScreenTest, CloseSlidesOutAndDismisses)
{
    OVMenuViewController* menu = open(appConfiguration());
    ASSERT_NE(menu, nullptr);
    fixture.clock.advance(0.3);
    QPointer<OVMenuViewController> guard(menu);
    QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(360, 400)); // beside the panel
    EXPECT_EQ(fixture.host->presentedScreen(), menu);
    fixture.clock.advance(0.3);
    EXPECT_EQ(menu->menuLeftOffset(), -OVMenuViewController::kPanelWidth);
    EXPECT_EQ(fixture.host->presentedScreen(), nullptr);
    MenuFixture::drain();
    EXPECT_TRUE(guard.isNull());
}

// A menu destroyed while it slides in or out leaves nothing behind: its dismissal ends on time (what waits
// for it runs), nothing is left presented, and the keyboard is back on the control that opened it.
TEST_F(MenuScreenTest, AMenuDestroyedMidSlideEndsItsExitAndGivesTheKeyboardBack)
{
    auto* opener = new platform::ui::Button(QStringLiteral("Menu"), fixture.host.get());
    opener->setGeometry(20, 20, 120, 40);
    opener->show();
    QApplication::setActiveWindow(fixture.host.get());
    for (const bool closing : {false, true}) {
        SCOPED_TRACE(closing ? "while sliding out" : "while sliding in");
        opener->setFocus();
        OVMenuViewController* menu = open(appConfiguration());
        ASSERT_NE(menu, nullptr);
        bool dismissed = false;
        if (closing) {
            fixture.clock.advance(OVMenuViewController::kSlideSeconds);
            menu->tblView->setFocus();
            fixture.host->dismiss(true, [&] { dismissed = true; });
        }
        fixture.clock.advance(OVMenuViewController::kSlideSeconds / 3);
        delete menu;
        fixture.clock.advance(OVMenuViewController::kSlideSeconds);
        MenuFixture::drain();
        EXPECT_EQ(fixture.host->presentedScreen(), nullptr);
        EXPECT_EQ(dismissed, closing) << "the dismissal's completion ran";
        EXPECT_EQ(QApplication::focusWidget(), opener);
        QTest::mouseClick(opener, Qt::LeftButton);
        EXPECT_EQ(fixture.host->presentedScreen(), nullptr) << "a click reaches the window again";
    }
}

// At the smallest window and a large one, Tab walks a closed chain of the menu's rows and its close button,
// each seen (Tab scrolls the rows into view), none of the screen under the menu.
TEST_F(MenuScreenTest, TabReachesOnlyWhatIsSeen)
{
    for (const QSize size : {QSize(331, 586), QSize(1280, 1024)}) {
        fixture.host->resize(size);
        OVMenuViewController* menu = open(appConfiguration());
        ASSERT_NE(menu, nullptr);
        fixture.clock.advance(OVMenuViewController::kSlideSeconds);
        QApplication::setActiveWindow(fixture.host.get());
        EXPECT_TRUE(testing_support::everyStopSeen(menu)) << size.width() << "x" << size.height();
        fixture.host->dismiss(false);
        MenuFixture::drain();
        ASSERT_EQ(fixture.host->presentedScreen(), nullptr);
    }
}

// The menu and an alert it opens, each opened by a key and by a click, as a person meets them: keys typed
// while the panel slides in (or the alert comes up) reach nothing, once up it has the keyboard, Tab stays
// inside it, Escape closes it, and the keyboard is then on something a person sees.
TEST_F(MenuScreenTest, TheMenuAndItsAlertsHoldTheKeyboardFromTheirEntranceOn)
{
    using platform::ui::AlertController;
    auto* opener = new platform::ui::Button(QStringLiteral("Menu"), fixture.host.get());
    opener->setGeometry(20, 20, 120, 40);
    opener->show();
    QObject::connect(opener, &QPushButton::clicked, [&] { presentMenu(*fixture.host, appConfiguration()); });
    QApplication::setActiveWindow(fixture.host.get());
    const auto wait = [&](double seconds) {
        fixture.clock.advance(seconds);
        QCoreApplication::processEvents();
    };
    const auto openMenu = [&](bool byKey) {
        if (byKey) {
            opener->setFocus();
            QTest::keyClick(opener, Qt::Key_Space);
        } else {
            testing_support::clickAt(*fixture.host, testing_support::windowCentre(*opener));
        }
    };
    const auto menu = [&]() -> QWidget* {
        auto* shown = qobject_cast<OVMenuViewController*>(fixture.host->presentedScreen());
        return shown && !shown->isClosing() ? shown : nullptr;
    };
    // No program takes the tutorial's link: its row says so in an alert.
    const auto openAlert = [&](bool byKey) {
        openMenu(true);
        wait(OVMenuViewController::kSlideSeconds);
        OVMenuCell* tutorial = qobject_cast<OVMenuViewController*>(menu())->tblView->cellAt(0, 0);
        if (byKey) {
            tutorial->setFocus();
            QTest::keyClick(tutorial, Qt::Key_Return);
        } else {
            testing_support::clickAt(*fixture.host, testing_support::windowCentre(*tutorial));
        }
    };
    const auto alert = [&]() -> QWidget* { return MenuFixture::lastAlert(); };
    const struct
    {
        const char* what;
        std::function<void()> open;
        std::function<QWidget*()> overlay;
    } cases[] = {
        {"the menu, opened by a key", [&] { openMenu(true); }, menu},
        {"the menu, opened by a click", [&] { openMenu(false); }, menu},
        {"its alert, opened by a key", [&] { openAlert(true); }, alert},
        {"its alert, opened by a click", [&] { openAlert(false); }, alert},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::OverlayWalk walk{c.open, wait, c.overlay, true, {}};
        const QStringList problems = testing_support::overlayWalkProblems(walk);
        EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
        if (QWidget* left = menu(); left && left != c.overlay()) // the menu under the alert
            static_cast<OVMenuViewController*>(left)->close();
        wait(OVMenuViewController::kSlideSeconds);
        MenuFixture::closeAlerts();
        MenuFixture::drain();
        ASSERT_EQ(fixture.host->presentedScreen(), nullptr);
    }
}

TEST(MenuTableTest, AReusedActionCellShowsItsLineAgain)
{
    OVMenuTable table;
    bool firstPass = true;
    table.setDataSource({[] { return 1; },
                         [](int) { return 1; },
                         [&](int, int) {
                             auto* cell = qobject_cast<OVActionMenuCell*>(
                                 table.dequeueReusableCell(QStringLiteral("OVActionMenuCell")));
                             if (firstPass) {
                                 cell->showLine = false;
                                 cell->lineView->hide();
                             }
                             return cell;
                         },
                         {}});
    table.reloadData();
    auto* cell = qobject_cast<OVActionMenuCell*>(table.cellAt(0, 0));
    ASSERT_NE(cell, nullptr);
    EXPECT_FALSE(cell->showLine);
    firstPass = false;
    table.reloadData();
    EXPECT_EQ(table.cellAt(0, 0), cell); // the same cell, reused
    EXPECT_TRUE(cell->showLine);
    EXPECT_TRUE(cell->lineView->isVisibleTo(cell));
    EXPECT_EQ(table.dequeueReusableCell(QStringLiteral("menuCell")), nullptr);
}

} // namespace
