#include "platform/ui/pasteboard.h"
#include "platform/ui/url_opener.h"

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
