#include "export/transcription_text.h"
#include "platform/core/app_paths.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using namespace OVBasePackage;

TEST(TranscriptionLanguages, TheDefaultFollowsTheLanguageCodeThenTheLocale)
{
    ASSERT_EQ(transcriptionLanguages().size(), 20);
    EXPECT_EQ(transcriptionLanguages()[2],
              (Language{QStringLiteral("British English"), QStringLiteral("en_uk")}));
    struct Case
    {
        const char* code;
        const char* locale;
        const char* label;
    };
    for (const Case& c : {Case{"pt", "pt_BR", "Portuguese"}, Case{"sv", "sv_SE", "Global English"},
                          Case{"en", "en_AU", "Global English"}, Case{"", "en-AU", "Australian English"},
                          Case{"xx", "EN_us", "US English"}, Case{"UK", "uk_UA", "Ukrainian"},
                          Case{"", "", "Global English"}}) {
        const int row = defaultLanguageRow(QString::fromLatin1(c.code), QString::fromLatin1(c.locale));
        EXPECT_EQ(transcriptionLanguages()[row].label, QString::fromLatin1(c.label))
            << c.code << " " << c.locale;
    }
}

TEST(TranscriptionText, SavingReplacesTheFileInThePrivateTemporaryFolder)
{
    testing_support::TempHome home;
    const auto first = saveTranscriptionText(QStringLiteral("first, longer text"));
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, platform::AppPaths::temporary().value_or(QString()) + QStringLiteral("/transcription.txt"));
    const auto second = saveTranscriptionText(QStringLiteral("zweite \u00fcber"));
    ASSERT_EQ(second, first);
    QFile file(*second);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QStringLiteral("zweite \u00fcber").toUtf8());
    EXPECT_EQ(QFileInfo(platform::AppPaths::temporary().value_or(QString())).permissions().toInt() & 0x0077, 0);

    // When the file cannot be written, the save says so.
    QFile::remove(*second);
    ASSERT_TRUE(QDir().mkdir(*second));
    EXPECT_FALSE(saveTranscriptionText(QStringLiteral("third")));
}

// What the result panel shows: a text within the bounds whole; else its start, ended at the display bound or
// within the first run that has no place to break a line; a pair of surrogates is never cut in half.
TEST(TranscriptDisplay, ShowsTheWholeTextOrItsStartWithinTheBounds)
{
    const qsizetype most = TranscriptDisplay::kMaxShownCharacters;
    const qsizetype run = TranscriptDisplay::kMaxUnbrokenRun;
    const QString words = QStringLiteral("word ").repeated(most / 5);
    const struct
    {
        const char* name;
        QString text;
        qsizetype shown;
    } cases[] = {
        {"a short text", QStringLiteral("Good morning, everyone."), 23},
        {"words up to the bound", words, most},
        {"words past the bound", words + QStringLiteral("more"), most},
        {"lines past the bound", QStringLiteral("a line\n").repeated(most), most},
        {"one line without a break", QString(4 << 20, QLatin1Char('W')), run},
        {"a run after a few words", QStringLiteral("say ") + QString(run + 1, QLatin1Char('x')), 4 + run},
        // The space after a word belongs to the word's run.
        {"a run just within",
         QStringLiteral("say ") + QString(run - 1, QLatin1Char('x')) + QStringLiteral(" ok"),
         4 + run - 1 + 3},
        {"ideographs break anywhere", QString(most + 10, QChar(0x8A71)), most},
        {"a surrogate pair at the bound", QString(run - 1, QLatin1Char('y')) + QStringLiteral("𝐀𝐀"), run - 1},
        // Emoji break anywhere; after one letter, the 50,000th unit is the first half of an emoji.
        {"an emoji across the display bound",
         QStringLiteral("x") + QStringLiteral("😀").repeated(most / 2 + 5), most - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TranscriptDisplay display = transcriptForDisplay(c.text);
        EXPECT_EQ(display.shown.size(), c.shown);
        EXPECT_TRUE(c.text.startsWith(display.shown));
        EXPECT_EQ(display.cut, c.shown < c.text.size());
        EXPECT_FALSE(!display.shown.isEmpty() && display.shown.back().isHighSurrogate());
    }
}

} // namespace
