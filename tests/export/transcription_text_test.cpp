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

} // namespace
