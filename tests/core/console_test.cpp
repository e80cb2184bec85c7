#include "platform/core/console.h"
#include "tests/support/console_capture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(ConsoleTest, PrintsAndLogsAreKeptApartAndItemsJoinedBySpaces)
{
    testing_support::ConsoleCapture capture;
    platform::Console::print({QStringLiteral("Error creating player:"), QStringLiteral("gone")});
    platform::Console::log(QStringLiteral("Voice filter on"));
    EXPECT_EQ(capture.printed(), QStringList{QStringLiteral("Error creating player: gone")});
    EXPECT_EQ(capture.logged(), QStringList{QStringLiteral("Voice filter on")});
}

// A flood of refusals (thousands a second from senders outside the app) writes a bounded console: per kind,
// the first line of each window and then one line with the count and the last line; other kinds and plain
// lines are written as they come.
TEST(ConsoleTest, RepeatedLinesOfOneKindAreCountedNotWrittenOneByOne)
{
    using platform::Console;
    testing_support::ConsoleCapture capture;
    std::int64_t now = 1'000'000;
    Console::setClock([&now] { return now; });
    const QString refused = QStringLiteral("hand-over refused");
    for (int i = 1; i <= 10000; ++i) {
        Console::printRepeating(refused, QStringLiteral("Refused hand-over %1").arg(i));
        if (i == 5000)
            Console::printRepeating(QStringLiteral("link not taken"), QStringLiteral("Not taken: a"));
        now += 1; // ten seconds in all
    }
    EXPECT_EQ(capture.printed(),
              (QStringList{QStringLiteral("Refused hand-over 1"), QStringLiteral("Not taken: a")}));
    now += 1;
    Console::print(QStringLiteral("a plain line"));
    Console::printRepeating(refused, QStringLiteral("Refused hand-over 10001"));
    Console::printRepeating(refused, QStringLiteral("Refused hand-over 10002"));
    Console::flushRepeats();
    EXPECT_EQ(capture.printed(),
              (QStringList{QStringLiteral("Refused hand-over 1"), QStringLiteral("Not taken: a"),
                           QStringLiteral("9999 more lines of \"hand-over refused\" within 10 s; the last: "
                                          "Refused hand-over 10000"),
                           QStringLiteral("a plain line"), QStringLiteral("Refused hand-over 10001"),
                           QStringLiteral("1 more lines of \"hand-over refused\" within 1 s; the last: "
                                          "Refused hand-over 10002")}));
    Console::setClock({});
}

// Without any other line, the event loop writes the count once the window has passed.
TEST(ConsoleTest, TheCountOfAWindowIsWrittenByTheEventLoopWhenNothingElseIs)
{
    using platform::Console;
    testing_support::ConsoleCapture capture;
    std::int64_t now = 0;
    Console::setClock([&now] { return now; });
    for (int i = 0; i < 3; ++i)
        Console::printRepeating(QStringLiteral("refused"), QStringLiteral("Refused %1").arg(i));
    now = Console::kRepeatWindowMs;
    const QDeadlineTimer deadline(Console::kRepeatWindowMs + 5000);
    while (capture.printed().size() < 2 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(capture.printed(),
              (QStringList{QStringLiteral("Refused 0"),
                           QStringLiteral("2 more lines of \"refused\" within 1 s; the last: Refused 2")}));
    Console::setClock({});
}

TEST(ConsoleTest, FormatsNumbersAsTheAppPrintsThem)
{
    const struct
    {
        double value;
        const char* text;
    } cases[] = {{90.0, "90.0"}, {1.0, "1.0"},      {0.05, "0.05"},  {-2.5, "-2.5"}, {0.0, "0.0"},
                 {1e-05, "1e-05"}, {48000.0, "48000.0"}, {0.1 + 0.2, "0.30000000000000004"}, {1e16, "1e+16"}};
    for (const auto& c : cases)
        EXPECT_EQ(platform::formatNumber(c.value), QString::fromLatin1(c.text)) << c.text;
}

// A name from a link may carry a newline (a forged second line), a terminal escape (a cleared screen, a
// recoloured line), a NUL (syslog would cut the line there) or a direction override (a name shown
// backwards); each is written escaped, in printed and logged lines alike, and normal texts stay as they are.
TEST(ConsoleTest, ControlCharactersAreEscapedAndNormalTextsKept)
{
    const struct
    {
        QString line;
        QString written;
    } cases[] = {
        {QStringLiteral("Imported Take 1.m4a"), QStringLiteral("Imported Take 1.m4a")},
        {QStringLiteral("Grüße, 録音, مرحبا \u200F, ok 🎧, C:\\n"),
         QStringLiteral("Grüße, 録音, مرحبا \u200F, ok 🎧, C:\\n")},
        {QStringLiteral("Imported a\nFake: line"), QStringLiteral("Imported a\\nFake: line")},
        {QStringLiteral("a\r\tb"), QStringLiteral("a\\r\\tb")},
        {QStringLiteral("x\x1b[2Jy"), QStringLiteral("x\\x1b[2Jy")},
        {QString::fromUtf16(u"nul\0end\x7f\x85", 9), QStringLiteral("nul\\x00end\\x7f\\x85")},
        {QString::fromUtf16(u"name\u202Egpj.exe\u2028\u2066"),
         QStringLiteral("name\\u{202e}gpj.exe\\u{2028}\\u{2066}")},
        // A server's message of megabytes: its start and its length, cut before it is escaped; a line at the
        // bound stays whole; a pair of surrogates at the cut is kept out whole.
        {QString(4 << 20, QLatin1Char('E')),
         QString(2000, QLatin1Char('E')) + QStringLiteral("… (4194304 characters in all)")},
        {QString(2000, QLatin1Char('w')), QString(2000, QLatin1Char('w'))},
        {QString(1999, QLatin1Char('a')) + QStringLiteral("🎧 and on"),
         QString(1999, QLatin1Char('a')) + QStringLiteral("… (2008 characters in all)")},
        {QString(3000, QLatin1Char('\n')),
         QString(2000, QLatin1Char('\n')).replace(QLatin1Char('\n'), QStringLiteral("\\n")) +
             QStringLiteral("… (3000 characters in all)")},
    };
    testing_support::ConsoleCapture capture;
    for (const auto& c : cases) {
        platform::Console::print(c.line);
        platform::Console::log(c.line);
    }
    ASSERT_EQ(capture.printed().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(capture.printed()[static_cast<qsizetype>(i)], cases[i].written) << i;
        EXPECT_EQ(capture.logged()[static_cast<qsizetype>(i)], cases[i].written) << i;
    }
}

TEST(ConsoleTest, FormatsFloatsByTheirOwnShortestText)
{
    const struct
    {
        float value;
        const char* text;
    } cases[] = {{349.6f, "349.6"}, {90.0f, "90.0"},     {-3.5f, "-3.5"},        {0.1f, "0.1"},
                 {1e-05f, "1e-05"}, {16777215.0f, "16777215.0"}, {16777216.0f, "1.6777216e+07"}};
    for (const auto& c : cases)
        EXPECT_EQ(platform::formatFloat(c.value), QString::fromLatin1(c.text)) << c.text;
}

} // namespace
