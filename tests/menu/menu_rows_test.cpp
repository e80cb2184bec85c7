/*
 * Tests the menu row builder and its support texts. Rows are built from an OVMenuConfiguration
 * through buildMenuRows, and their order is checked with the titles helper. Rows are also selected
 * against a MenuFixture, whose opener decides which URL schemes open and records each link it
 * opened, to see which links open and which actions run. Further checks cover the alert shown when
 * no program opens a link, and the free-space, version and support-info texts.
 */
#include "controls/maker_links.h"
#include "menu/base_services.h"
#include "menu/menu_rows.h"
#include "platform/ui/alert_controller.h"
#include "tests/support/menu/menu_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace OVBasePackage;

// What a row shows: an action row's label, "<social>", or an other app's name.
QStringList titles(const QList<MenuItemPtr>& rows)
{
    // Rows that are none of the three checked types add nothing, so the list can be shorter than
    // rows.
    QStringList out;
    for (const auto& row : rows) {
        if (auto* action = dynamic_cast<OVActionMenuItem*>(row.get()))
            out << action->label;
        else if (dynamic_cast<OVSocialMenuItem*>(row.get()))
            out << QStringLiteral("<social>");
        else if (auto* app = dynamic_cast<OVAppMenuItem*>(row.get()))
            out << app->label;
    }
    return out;
}

// Passes the actions on with an empty third argument, so a test sets only the configuration and,
// where needed, the row actions.
MenuRows build(const OVMenuConfiguration& configuration, MenuRowActions actions = {})
{
    return buildMenuRows(configuration, actions, {});
}

// These six rows follow the leading rows in every case; the social row appears here as "<social>",
// as titles names it.
const QStringList kBuiltIn = {QStringLiteral("Contact Us!"),          QStringLiteral("Tell a Friend"),
                              QStringLiteral("Leave a Review"),       MakerLinks::webDomain(),
                              QStringLiteral("Check our online FAQ"), QStringLiteral("<social>")};

TEST(MenuRowsTest, TheOwnRowsFollowTheConfiguration)
{
    const auto custom = std::make_shared<OVActionMenuItem>(QStringLiteral("Mine"), false, nullptr);
    // The leading rows come in the order custom item, Tutorial, Tips & Tricks, and an empty handle
    // leaves its row out. For example, the third case (tutorial set, tips empty, custom item)
    // gives Mine, Tutorial, then the six built-in rows: eight titles.
    const struct
    {
        const char* tutorial;
        const char* tips;
        bool withCustom;
        QStringList leading;
    } cases[] = {
        {"", "", false, {}},
        {"", "", true, {QStringLiteral("Mine")}},
        {"https://tutorial.example/v", "", true, {QStringLiteral("Mine"), QStringLiteral("Tutorial")}},
        {"", "https://tips.example/", true, {QStringLiteral("Mine"), QStringLiteral("Tips & Tricks")}},
        {"https://tutorial.example/v",
         "https://tips.example/",
         false,
         {QStringLiteral("Tutorial"), QStringLiteral("Tips & Tricks")}},
    };
    for (const auto& c : cases) {
        OVMenuConfiguration configuration;
        configuration.tutorialHandle = QString::fromLatin1(c.tutorial);
        configuration.tipsAndTricksHandle = QString::fromLatin1(c.tips);
        if (c.withCustom)
            configuration.customMenuItems = {custom};
        const MenuRows rows = build(configuration);
        // The streamed handles name the failing case.
        EXPECT_EQ(titles(rows.menuItems), c.leading + kBuiltIn) << c.tutorial << " / " << c.tips;
        // Every action row other than the custom one must show its line; the custom row is skipped
        // because it keeps what it was built with.
        for (const auto& row : rows.menuItems) {
            if (auto* action = dynamic_cast<OVActionMenuItem*>(row.get()); action && row != custom) {
                EXPECT_TRUE(action->showLine);
            }
        }
    }
}

TEST(MenuRowsTest, TheRunningAppIsLeftOutOfTheOtherApps)
{
    QStringList all;
    for (const auto& app : otherApps())
        all << app.label;
    // The indices below depend on this list: Oskira at 0 and Aurivander at 10.
    ASSERT_EQ(all.size(), 12);
    const QString heading = QStringLiteral("Try our Other Apps");
    const QString aurivanderId = otherApps()[10].appId;
    // Works on a copy of all; removeAll drops every entry with that name.
    const auto without = [&all](const QStringList& names) {
        QStringList left = all;
        for (const QString& name : names)
            left.removeAll(name);
        return left;
    };
    const QString oskiraId = otherApps()[0].appId;

    // Identifiers that match no app ("1", "2", or empty) leave all twelve apps. The same
    // identifier given twice removes one app, and two different identifiers remove two.
    const struct
    {
        QString free, pro;
        QStringList left;
    } cases[] = {
        {QStringLiteral("1"), QStringLiteral("2"), all},
        {QString(), QString(), all}, // an empty identifier names no app
        {aurivanderId, aurivanderId, without({QStringLiteral("Aurivander")})},
        {aurivanderId, oskiraId, without({QStringLiteral("Aurivander"), QStringLiteral("Oskira")})},
    };
    for (const auto& c : cases) {
        OVMenuConfiguration configuration;
        configuration.appIdFree = c.free;
        configuration.appIdPro = c.pro;
        const MenuRows rows = build(configuration);
        // The heading always comes first, then the remaining apps in otherApps order.
        EXPECT_EQ(titles(rows.appItems), QStringList{heading} + c.left) << c.free.toStdString();
        auto* headingRow = dynamic_cast<OVActionMenuItem*>(rows.appItems.first().get());
        ASSERT_NE(headingRow, nullptr);
        EXPECT_FALSE(headingRow->showLine);
    }
    // The artwork app's description ends with a line feed and two blanks.
    const MenuRows rows = build({});
    EXPECT_TRUE(
        static_cast<OVAppMenuItem*>(rows.appItems[1].get())->subLabel.endsWith(QStringLiteral("\n  ")));
    EXPECT_EQ(rows.appItems[1]->cellIdentifier, QStringLiteral("OVAppMenuCell"));
}

TEST(MenuRowsTest, RowsOpenTheirLinksAndRunTheirActions)
{
    testing_support::MenuFixture fixture;
    // Only https links open; any other scheme is refused by the fixture's opener.
    fixture.opener.setOpenableSchemes({QStringLiteral("https")});

    OVMenuConfiguration configuration;
    configuration.tutorialHandle = QStringLiteral("https://tutorial.example/watch");
    configuration.tipsAndTricksHandle = QStringLiteral("not a link");
    configuration.twitterHandle = QStringLiteral("https://social.example/t");
    configuration.facebookHandle = QString();
    configuration.instagramHandle = QStringLiteral("https://social.example/i g");
    configuration.tiktokHandle = QStringLiteral("https://social.example/tt");
    configuration.youtubeHandle = QStringLiteral("https://social.example/yt");
    QStringList ran;
    MenuRowActions actions;
    actions.contactUs = [&ran](OVMenuViewController*) { ran << QStringLiteral("contact"); };
    actions.tellAFriend = [&ran](OVMenuViewController*) { ran << QStringLiteral("tell"); };
    actions.rateApp = [&ran](OVMenuViewController*) { ran << QStringLiteral("rate"); };
    const MenuRows rows = build(configuration, actions);

    // Each row is selected with no controller. Only contact, tell and rate run actions, and they
    // run in row order.
    for (const auto& row : rows.menuItems)
        row->select(nullptr);
    EXPECT_EQ(ran, (QStringList{QStringLiteral("contact"), QStringLiteral("tell"), QStringLiteral("rate")}));
    // The tips row's text is no URL: that row does nothing. A tap on the social row itself does nothing.
    EXPECT_EQ(fixture.opener.opened(),
              (QStringList{configuration.tutorialHandle, MakerLinks::website(), MakerLinks::faq()}));

    auto* social = dynamic_cast<OVSocialMenuItem*>(rows.menuItems.last().get());
    ASSERT_NE(social, nullptr);
    social->openTwitter();
    social->openFacebook();  // empty
    social->openInstagram(); // not a URL
    social->openTiktok();
    social->openYoutube();
    social->facebookHandle.reset(); // missing
    social->openFacebook();
    // mid(3) skips the three links opened by the menu rows. The empty, reset and space-containing
    // handles add nothing.
    EXPECT_EQ(
        fixture.opener.opened().mid(3),
        (QStringList{configuration.twitterHandle, configuration.tiktokHandle, configuration.youtubeHandle}));

    // Index 3 is the third app after the heading, which is otherApps()[2].
    rows.appItems[3]->select(nullptr);
    EXPECT_EQ(fixture.opener.opened().last(), MakerLinks::storePage(otherApps()[2].appId));
    // A store identifier with a space yields no link, so selecting it leaves the opened count
    // unchanged.
    OVAppMenuItem broken(QStringLiteral("X"), QString(), QImage(), QStringLiteral("12 34"));
    const auto before = fixture.opener.opened().size();
    broken.select(nullptr);
    EXPECT_EQ(fixture.opener.opened().size(), before);
}

// A link that no program opens (no browser set up) is said, with the link, and can be copied; one that
// opens says nothing.
TEST(MenuRowsTest, ALinkNoProgramOpensIsSaidAndCanBeCopied)
{
    testing_support::MenuFixture fixture;
    // No scheme opens. openLink still returns true and shows an alert instead.
    fixture.opener.setOpenableSchemes({});
    const QString faq = MakerLinks::faq();
    ASSERT_TRUE(BaseServices::openLink(faq));
    platform::ui::AlertController* alert = testing_support::MenuFixture::lastAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), QStringLiteral("Cannot Open Link"));
    EXPECT_TRUE(alert->message().contains(faq)) << alert->message().toStdString();
    // Answering "Copy Link" puts the link on the pasteboard as UTF-8 text/plain and closes the
    // alert.
    alert->answer(QStringLiteral("Copy Link"));
    ASSERT_EQ(fixture.pasteboard.items().size(), 1);
    EXPECT_EQ(fixture.pasteboard.items().first().value(QStringLiteral("text/plain")), faq.toUtf8());
    EXPECT_EQ(testing_support::MenuFixture::lastAlert(), nullptr);

    // Once https opens there is no alert, and opened() holds the link only once, so the refused
    // attempt was not recorded.
    fixture.opener.setOpenableSchemes({QStringLiteral("https")});
    ASSERT_TRUE(BaseServices::openLink(faq));
    EXPECT_EQ(testing_support::MenuFixture::lastAlert(), nullptr);
    EXPECT_EQ(fixture.opener.opened(), QStringList{faq});
}

TEST(MenuRowsTest, SupportTexts)
{
    // The texts round down. 1048575 bytes is under 1 MiB, giving "0 Mb". 1074790399 is one byte
    // short of 1025 MiB, giving "1024 Mb", while 1074790400 is exactly 1025 × 1048576, giving "1
    // Gb". 2^31 − 1 gives "1 Gb" and 2^31 gives "2 Gb". 5 << 40 bytes is 5120 GiB. Negative or
    // missing values read "Unknown".
    const struct
    {
        std::optional<qint64> bytes;
        const char* text;
    } spaces[] = {
        {std::nullopt, "Unknown"}, {-1, "Unknown"},         {0, "0 Mb"},
        {1048575, "0 Mb"},         {1074790399, "1024 Mb"}, {1074790400, "1 Gb"},
        {2147483648 - 1, "1 Gb"},  {2147483648, "2 Gb"},    {qint64(5) << 40, "5120 Gb"},
    };
    for (const auto& c : spaces)
        EXPECT_EQ(freeSpaceText(c.bytes), QString::fromLatin1(c.text)) << c.bytes.value_or(-2);

    // Each missing part is shown as "-".
    EXPECT_EQ(appVersionText(QStringLiteral("41"), QStringLiteral("2.3")), QStringLiteral("41 (2.3)"));
    EXPECT_EQ(appVersionText(std::nullopt, QStringLiteral("2.3")), QStringLiteral("- (2.3)"));
    EXPECT_EQ(appVersionText(std::nullopt, std::nullopt), QStringLiteral("- (-)"));

    // The info text starts with four line feeds, leaving room above the support data, and each
    // line ends with a line feed.
    const QString info = supportInfoText(QStringLiteral("41 (2.3)"), QStringLiteral("ThinkBox"),
                                         QStringLiteral("Debian 12"), QStringLiteral("12 Gb"));
    EXPECT_EQ(info, QStringLiteral("\n\n\n\nApp Version : 41 (2.3)\nDevice: ThinkBox\nOS: Debian 12\n"
                                   "Free Space: 12 Gb\n"));
    // Empty contact info leaves the text unchanged; otherwise it is appended after a line feed and
    // closed with one.
    EXPECT_EQ(withContactInfo(info, QString()), info);
    EXPECT_EQ(withContactInfo(info, QStringLiteral("User 7")), info + QStringLiteral("\nUser 7\n"));
}

} // namespace
