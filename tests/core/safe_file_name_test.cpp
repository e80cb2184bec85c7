/*
 * Tests SafeFileName: isSafeComponent accepts only a single path component within the length
 * limit, and fromTitle turns a free title into such a name, falling back to the given name when
 * nothing usable is left.
 */
#include "platform/core/safe_file_name.h"

#include <gtest/gtest.h>

using platform::SafeFileName;

TEST(SafeFileName, OneComponentOrNothing)
{
    // The byte limit is counted in UTF-8: 255 'a' pass and 256 fail, and 128 'é' of two bytes each
    // give 256 and fail; only "." and ".." are refused among names of dots.
    const struct
    {
        QString name;
        bool safe;
    } cases[] = {
        {QStringLiteral("Take1.m4a"), true},
        {QStringLiteral("My Talk.m4a"), true},
        {QStringLiteral(".hidden"), true},
        {QStringLiteral("..."), true},
        {QString(255, QLatin1Char('a')), true},
        {QString(), false},
        {QStringLiteral("."), false},
        {QStringLiteral(".."), false},
        {QStringLiteral("../outside"), false},
        {QStringLiteral("a/b"), false},
        {QStringLiteral("/etc/passwd"), false},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b"), false},
        {QString(256, QLatin1Char('a')), false},
        {QString(128, QChar(0x00E9)), false}, // 256 bytes in UTF-8
    };
    for (const auto& c : cases)
        EXPECT_EQ(SafeFileName::isSafeComponent(c.name), c.safe) << c.name.toStdString();
}

TEST(SafeFileName, TitlesBecomeSafeNames)
{
    const QString fallback = QStringLiteral("import");
    const struct
    {
        QString title;
        QString name;
    } cases[] = {
        {QStringLiteral("Song"), QStringLiteral("Song")},
        {QStringLiteral("AC/DC Live"), QStringLiteral("AC_DC Live")},
        {QStringLiteral("  spaced  "), QStringLiteral("spaced")},
        {QStringLiteral("tab\there"), QStringLiteral("tab_here")},
        {QStringLiteral(".."), fallback},
        {QStringLiteral("   "), fallback},
        {QStringLiteral("\u200B\u200B"), fallback},
        {QStringLiteral(" \u3164\u2060 "), fallback},
        {QStringLiteral("\u200BSong"), QStringLiteral("\u200BSong")},
        {QString(), fallback},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SafeFileName::fromTitle(c.title, fallback), c.name) << c.title.toStdString();

    // A long title with characters outside the BMP is cut whole, to at most 255 bytes.
    QString emoji;
    // 100 notes of 4 UTF-8 bytes each make 400 bytes; the cut keeps whole characters, at most 63
    // of them (252 bytes), so the size stays a multiple of 4.
    for (int i = 0; i < 100; ++i)
        emoji += QString::fromUcs4(U"\U0001F3B5");
    const QString cut = SafeFileName::fromTitle(emoji, fallback);
    EXPECT_LE(cut.toUtf8().size(), 255);
    EXPECT_EQ(cut.toUtf8().size() % 4, 0);
    EXPECT_TRUE(SafeFileName::isSafeComponent(cut));
}
