#include "platform/ui/pasteboard.h"
#include "platform/ui/url_opener.h"
#include "tests/support/event_wait/event_wait.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryFile>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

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
        {"index past the end",
         {QStringLiteral("audio/mp4;x-aur-item=1"), QStringLiteral("audio/mp4;x-aur-item=5")},
         2},
        {"overflowing index", {QStringLiteral("a;x-aur-item=99999999999999999999999")}, 0},
        {"written without gaps",
         {QStringLiteral("a"), QStringLiteral("a;x-aur-item=1"), QStringLiteral("a;x-aur-item=2")},
         3},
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

namespace {

// A clipboard entry whose formats count the reads of their bytes.
class CountingMime final : public QMimeData
{
public:
    mutable QStringList fetched;

protected:
    QVariant retrieveData(const QString& format, QMetaType type) const override
    {
        fetched.append(format);
        return QMimeData::retrieveData(format, type);
    }
};

// The reader program's place taken by a shell script (its own arguments come after the script's name).
struct ReaderScript
{
    explicit ReaderScript(const QString& script, int timeoutMs = 0)
    {
        SystemPasteboard::setReaderUse(SystemPasteboard::ReaderUse::Always);
        SystemPasteboard::setReader(QStringLiteral("/bin/sh"),
                                    {QStringLiteral("-c"), script, QStringLiteral("reader")});
        SystemPasteboard::setReadTimeout(timeoutMs);
    }
    ~ReaderScript()
    {
        SystemPasteboard::setReaderUse(SystemPasteboard::ReaderUse::Auto);
        SystemPasteboard::setReader({});
        SystemPasteboard::setReadTimeout(0);
    }
};

const QList<PasteboardRule> kAudioThenVideo{
    {{QStringLiteral("public.audio")}, QStringLiteral("public.audio")},
    {{QStringLiteral("public.movie")}, QStringLiteral("public.movie")}};

} // namespace

// Of a clipboard entry with many large formats, only the pieces of the one type the first matching rule
// names are fetched, in item order; a rule that matches nothing fetches nothing; more than the bound is an
// error and fetches no further.
TEST(Pasteboard, AReadFetchesOnlyTheOneTypeItNeedsWithinTheBound)
{
    SystemPasteboard::setReaderUse(SystemPasteboard::ReaderUse::Never);
    SystemPasteboard pasteboard;
    const auto entry = [] {
        auto* mime = new CountingMime;
        for (int i = 0; i < 10; ++i)
            mime->setData(QStringLiteral("application/x-other-%1").arg(i), QByteArray(1 << 20, 'o'));
        mime->setData(QStringLiteral("public.movie"), QByteArray(1 << 20, 'm'));
        mime->setData(QStringLiteral("public.audio;x-aur-item=1"), "second");
        mime->setData(QStringLiteral("public.audio"), "first");
        QGuiApplication::clipboard()->setMimeData(mime);
        return mime;
    };
    QObject context;
    PasteboardRead got;
    const auto keep = [&got](const PasteboardRead& read) { got = read; };

    CountingMime* mime = entry();
    pasteboard.read(kAudioThenVideo, 1 << 20, &context, keep);
    EXPECT_EQ(got.rule, 0);
    EXPECT_EQ(got.pieces, (QList<QByteArray>{"first", "second"}));
    EXPECT_EQ(mime->fetched,
              (QStringList{QStringLiteral("public.audio"), QStringLiteral("public.audio;x-aur-item=1")}));

    mime = entry();
    pasteboard.read({{{QStringLiteral("public.video")}, QStringLiteral("public.movie")}}, 1 << 20, &context,
                    keep);
    EXPECT_EQ(got.rule, -1);
    EXPECT_TRUE(mime->fetched.isEmpty());

    mime = entry();
    pasteboard.read({{{QStringLiteral("public.movie")}, QStringLiteral("public.movie")}}, 1000, &context,
                    keep);
    EXPECT_EQ(got.error, QStringLiteral("the pasted data is larger than 1000 bytes"));
    EXPECT_TRUE(got.pieces.isEmpty());
    SystemPasteboard::setReaderUse(SystemPasteboard::ReaderUse::Auto);
}

// Another program's clipboard is read by the reader program, whose answer is taken as it comes. What the real
// reader writes (runReader, here on this process's clipboard) reads back whole; a reader that never answers
// (an owner that never hands the clipboard over) ends with a said error at the time bound, while the main
// thread went on with its events from the start; one that sends without end is cut at the size bound.
TEST(Pasteboard, TheReaderProgramIsBoundedAndNeverHoldsTheMainThread)
{
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("public.audio"), QByteArray("one\npiece 3\n"));
    mime->setData(QStringLiteral("public.audio;x-aur-item=1"), QByteArray(70000, 'b'));
    QGuiApplication::clipboard()->setMimeData(mime);
    QTemporaryFile answer;
    ASSERT_TRUE(answer.open());
    FILE* out = std::fopen(QFile::encodeName(answer.fileName()).constData(), "wb");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(SystemPasteboard::runReader(
                  {QStringLiteral("100000"), QStringLiteral("public.audio=public.audio")}, out),
              0);
    std::fclose(out);

    const struct
    {
        const char* name;
        QString script;
        qint64 maxBytes;
        QString error; // empty: read whole
        int timeoutMs = 60000;
    } cases[] = {
        {"the real reader's answer", QStringLiteral("exec cat '%1'").arg(answer.fileName()), 100000, {}},
        {"an owner that never answers", QStringLiteral("exec sleep 600"), 100000,
         QStringLiteral("the program that holds the clipboard did not hand it over within 0.5 s"), 500},
        {"endless pieces",
         QStringLiteral(
             "printf 'rule 0\\n'; while :; do printf 'piece 65536\\n'; head -c 65536 /dev/zero; done"),
         1 << 20, QStringLiteral("the pasted data is larger than 1048576 bytes")},
        {"a claimed huge piece", QStringLiteral("printf 'rule 0\\npiece 99999999999\\n'; exec cat /dev/zero"),
         1 << 20, QStringLiteral("the pasted data is larger than 1048576 bytes")},
        {"garbled", QStringLiteral("exec head -c 100000 /dev/zero"), 1 << 20,
         QStringLiteral("the clipboard reader's answer is garbled")},
        {"no reader", QStringLiteral("exit 0"), 1 << 20,
         QStringLiteral("the clipboard reader ended without an answer")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReaderScript reader(c.script, c.timeoutMs);
        SystemPasteboard pasteboard;
        QObject context;
        std::optional<PasteboardRead> got;
        int turnsBefore = 0;
        bool turned = false;
        pasteboard.read({{{QStringLiteral("public.audio")}, QStringLiteral("public.audio")}}, c.maxBytes,
                        &context, [&](const PasteboardRead& read) {
                            got = read;
                            turnsBefore = turned ? 1 : 0;
                        });
        EXPECT_FALSE(got.has_value()) << "answered on the calling thread";
        QTimer::singleShot(0, [&] { turned = true; }); // an event that comes after the read began
        ASSERT_TRUE(testing_support::waitUntil([&] { return got.has_value(); }, 90000));
        EXPECT_EQ(turnsBefore, 1) << "the main thread waited for the reader";
        EXPECT_EQ(got->error, c.error);
        if (c.error.isEmpty()) {
            EXPECT_EQ(got->rule, 0);
            EXPECT_EQ(got->pieces, (QList<QByteArray>{"one\npiece 3\n", QByteArray(70000, 'b')}));
        }
    }
}

namespace {

// The reader program's side over owner, reading the one type with a wait of 0.3 s: its exit code, and what it
// wrote in answer (-1 when answer cannot be written).
int runReaderInto(QTemporaryFile& answer, const QString& type, const SystemPasteboard::ReaderClipboard& owner)
{
    FILE* out = answer.open() ? std::fopen(QFile::encodeName(answer.fileName()).constData(), "wb") : nullptr;
    if (!out) {
        ADD_FAILURE() << "no file for the reader's answer";
        return -1;
    }
    const int exitCode = SystemPasteboard::runReader(
        {QStringLiteral("--wait-ms=300"), QStringLiteral("100000"), type + QLatin1Char('=') + type}, owner,
        out);
    std::fclose(out);
    return exitCode;
}

} // namespace

// An owner that never says which formats it holds: the platform's clipboard gives up on it after a wait of
// its own and lists nothing. That is said as such, never as a clipboard without audio; an owner that answers
// when asked again is read, and one that lists nothing at once holds nothing to read.
TEST(Pasteboard, AnOwnerThatNeverListsItsFormatsIsSaidAsSuch)
{
    using namespace std::chrono_literals;
    const QString audio = QStringLiteral("public.audio");
    const struct
    {
        const char* name;
        int silentAskings; // answered with no formats after the platform's wait
        QStringList formats;
        QByteArray answer;
    } cases[] = {
        {"an owner that never answers",
         1000000,
         {audio},
         "error the program that holds the clipboard did not say what it holds within 0.3 s\nend\n"},
        {"an owner that answers when asked again",
         1,
         {audio},
         "rule 0\npiece 5\nsoundend\n"},
        {"an owner that holds nothing", 0, {}, "rule -1\nend\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int askings = 0;
        SystemPasteboard::ReaderClipboard owner;
        owner.givenUpAfter = 20ms;
        owner.listFormats = [&] {
            if (askings++ < c.silentAskings) {
                std::this_thread::sleep_for(owner.givenUpAfter + 5ms);
                return QStringList();
            }
            return c.formats;
        };
        owner.fetch = [](const QString&) { return QByteArray("sound"); };
        QTemporaryFile answer;
        const int exitCode = runReaderInto(answer, audio, owner);
        EXPECT_EQ(exitCode, c.answer.startsWith("error") ? 1 : 0);
        EXPECT_EQ(answer.readAll(), c.answer);
    }
}

// An owner that never finishes handing the clipboard over: the platform's clipboard gives up on it after a
// wait of its own and answers with no bytes. The reader asks again while the app's wait leaves time, then
// says the read did not complete, and the app takes that as an error with nothing read, never as a paste.
// An owner that hands an empty last piece over at once, or answers when asked again, is read whole.
TEST(Pasteboard, AReadTheOwnerNeverCompletesIsAnErrorNeverAnEmptyPaste)
{
    using namespace std::chrono_literals;
    const QString first = QStringLiteral("public.audio");
    const QString second = QStringLiteral("public.audio;x-aur-item=1");
    const struct
    {
        const char* name;
        int silentAskings; // of the second piece: answered with no bytes after the platform's wait
        QByteArray secondPiece;
        QString error; // empty: read whole
    } cases[] = {
        {"an owner that never hands the last piece over", 1000000, "late",
         QStringLiteral("the program that holds the clipboard did not hand it over within 0.3 s")},
        {"an owner whose last piece is empty", 0, "", {}},
        {"an owner that answers when asked again", 1, "late", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int askings = 0;
        SystemPasteboard::ReaderClipboard owner;
        owner.formats = {first, second};
        owner.givenUpAfter = 20ms;
        owner.fetch = [&](const QString& format) {
            if (format == first)
                return QByteArray("early");
            if (askings++ < c.silentAskings) {
                std::this_thread::sleep_for(owner.givenUpAfter +
                                            5ms); // the platform's own wait, then nothing
                return QByteArray();
            }
            return c.secondPiece;
        };
        QTemporaryFile answer;
        const int exitCode = runReaderInto(answer, first, owner);
        EXPECT_EQ(exitCode, c.error.isEmpty() ? 0 : 1);
        if (!c.error.isEmpty()) {
            EXPECT_GE(askings, 2) << "not asked again while the wait left time";
        }

        // The app's side of it.
        ReaderScript reader(QStringLiteral("exec cat '%1'").arg(answer.fileName()), 60000);
        SystemPasteboard pasteboard;
        QObject context;
        std::optional<PasteboardRead> got;
        pasteboard.read({{{first}, first}}, 100000, &context,
                        [&](const PasteboardRead& read) { got = read; });
        ASSERT_TRUE(testing_support::waitUntil([&] { return got.has_value(); }, 60000));
        EXPECT_EQ(got->error, c.error);
        if (c.error.isEmpty()) {
            EXPECT_EQ(got->rule, 0);
            EXPECT_EQ(got->pieces, (QList<QByteArray>{"early", c.secondPiece}));
        } else {
            EXPECT_TRUE(got->pieces.isEmpty());
        }
    }
}
