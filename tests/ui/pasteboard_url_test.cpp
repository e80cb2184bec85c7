#include "platform/ui/pasteboard.h"
#include "platform/ui/url_opener.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

using namespace platform::ui;

TEST(Pasteboard, SystemClipboardCarriesSeveralItemsInOrderIncludingAnEmptyLastOne)
{
    SystemPasteboard pasteboard;
    const QList<PasteboardItem> items{{{QStringLiteral("audio/mp4"), QByteArray(7, 'a')}},
                                      {{QStringLiteral("audio/mp4"), QByteArray(3, 'b')}},
                                      {{QStringLiteral("audio/mp4"), QByteArray()}}};
    pasteboard.setItems(items);
    EXPECT_EQ(pasteboard.items(), items);
    pasteboard.setString(QStringLiteral("Hello"));
    EXPECT_EQ(pasteboard.string(), QStringLiteral("Hello"));
}

// Item indices in a clipboard entry written by another program are bounded by the formats it holds: a huge
// index neither sizes the list nor is taken as an item.
TEST(Pasteboard, ForeignItemIndicesAreBoundedByTheEntry)
{
    const struct
    {
        const char* name;
        QStringList formats;
        qsizetype items;
    } cases[] = {
        {"huge index", {QStringLiteral("audio/mp4"), QStringLiteral("audio/mp4;x-aur-item=100000000")}, 1},
        {"index past the end", {QStringLiteral("audio/mp4;x-aur-item=1"), QStringLiteral("audio/mp4;x-aur-item=5")}, 2},
        {"overflowing index", {QStringLiteral("a;x-aur-item=99999999999999999999999")}, 0},
        {"written without gaps", {QStringLiteral("a"), QStringLiteral("a;x-aur-item=1"), QStringLiteral("a;x-aur-item=2")}, 3},
    };
    SystemPasteboard pasteboard;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* mime = new QMimeData;
        for (const QString& format : c.formats)
            mime->setData(format, "x");
        QGuiApplication::clipboard()->setMimeData(mime);
        EXPECT_EQ(pasteboard.items().size(), c.items);
    }
}

TEST(Pasteboard, FakeRecordsWrites)
{
    FakePasteboard pasteboard;
    pasteboard.setString(QStringLiteral("x"));
    pasteboard.setItems({{{QStringLiteral("video/quicktime"), QByteArray("v")}}});
    EXPECT_EQ(pasteboard.writes(), 2);
    EXPECT_EQ(pasteboard.items().first().value(QStringLiteral("video/quicktime")), QByteArray("v"));
}

TEST(UrlOpener, SchemeIsReadFromRawTextAndTheFakeKeepsTheHostsCase)
{
    EXPECT_EQ(UrlOpener::schemeOf(QStringLiteral("Polivant://addFromPaste?Name")),
              QStringLiteral("polivant"));
    EXPECT_EQ(UrlOpener::schemeOf(QStringLiteral("no scheme")), QString());
    EXPECT_EQ(UrlOpener::schemeOf(QStringLiteral(":x")), QString());
    FakeUrlOpener opener;
    opener.setOpenableSchemes({QStringLiteral("polivant")});
    EXPECT_TRUE(opener.canOpen(QStringLiteral("Polivant://addFromPaste?My%20Clip")));
    EXPECT_FALSE(opener.canOpen(QStringLiteral("tamberly://addFromPaste?x")));
    bool result = false;
    opener.open(QStringLiteral("Polivant://addFromPaste?My%20Clip"), [&](bool ok) { result = ok; });
    EXPECT_TRUE(result);
    EXPECT_EQ(opener.opened(), QStringList{QStringLiteral("Polivant://addFromPaste?My%20Clip")});
}

TEST(UrlOpener, SystemOpenerAnswersForSchemesNobodyHandles)
{
    SystemUrlOpener opener;
    EXPECT_FALSE(opener.canOpen(QStringLiteral("aurivander-test-nohandler://x")));
    EXPECT_FALSE(opener.canOpen(QStringLiteral("not a url")));
}
