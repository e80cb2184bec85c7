/*
 * Holds the transcription screen's language list, picks the row that screen starts on, trims a
 * transcript for the result panel and saves a transcript to disk. The three defaultLanguageRow
 * forms narrow down to one: the no-argument form asks QLocale::system(), the locale form turns a
 * locale into a language code and a locale name, and the string form matches both against
 * transcriptionLanguages() through rowOf. transcriptForDisplay and saveTranscriptionText stand
 * alone, each taking the whole text.
 */
#include "export/transcription_text.h"

#include "platform/core/app_paths.h"
#include "platform/core/console.h"

#include <QLocale>
#include <QSaveFile>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace OVBasePackage {

namespace {

// Case-insensitive linear search that returns the first matching row. An empty identifier returns
// -1 before scanning, so it can never match an entry.
int rowOf(const QString& identifier)
{
    if (identifier.isEmpty())
        return -1;
    const QList<Language>& languages = transcriptionLanguages();
    for (qsizetype row = 0; row < languages.size(); ++row)
        if (languages[row].identifier.compare(identifier, Qt::CaseInsensitive) == 0)
            return static_cast<int>(row);
    return -1;
}

} // namespace

const QList<Language>& transcriptionLanguages()
{
    // Built once, on the first call, as a function-local static, so the returned reference stays
    // valid for the rest of the program. Row numbers everywhere are indices into this order.
    static const QList<Language> languages = {
        {QStringLiteral("Global English"), QStringLiteral("en")},
        {QStringLiteral("Australian English"), QStringLiteral("en_au")},
        {QStringLiteral("British English"), QStringLiteral("en_uk")},
        {QStringLiteral("US English"), QStringLiteral("en_us")},
        {QStringLiteral("Chinese"), QStringLiteral("zh")},
        {QStringLiteral("Dutch"), QStringLiteral("nl")},
        {QStringLiteral("Finnish"), QStringLiteral("fi")},
        {QStringLiteral("French"), QStringLiteral("fr")},
        {QStringLiteral("German"), QStringLiteral("de")},
        {QStringLiteral("Hindi"), QStringLiteral("hi")},
        {QStringLiteral("Italian"), QStringLiteral("it")},
        {QStringLiteral("Japanese"), QStringLiteral("ja")},
        {QStringLiteral("Korean"), QStringLiteral("ko")},
        {QStringLiteral("Polish"), QStringLiteral("pl")},
        {QStringLiteral("Portuguese"), QStringLiteral("pt")},
        {QStringLiteral("Russian"), QStringLiteral("ru")},
        {QStringLiteral("Spanish"), QStringLiteral("es")},
        {QStringLiteral("Turkish"), QStringLiteral("tr")},
        {QStringLiteral("Ukrainian"), QStringLiteral("uk")},
        {QStringLiteral("Vietnamese"), QStringLiteral("vi")},
    };
    return languages;
}

int defaultLanguageRow(const QString& languageCode, const QString& localeIdentifier)
{
    int row = rowOf(languageCode);
    // The locale identifier is consulted only when the code finds nothing. Example: code "sv" is
    // not listed and "sv-SE" becomes "sv_SE", which is not listed either, so the result falls back
    // to row 0. Code "pt" gives row 14 directly.
    if (row < 0)
        row = rowOf(QString(localeIdentifier).replace(QLatin1Char('-'), QLatin1Char('_')));
    return row < 0 ? 0 : row;
}

int defaultLanguageRow(const QLocale& locale)
{
    // The C locale has no language code, so an empty string goes in, which rowOf rejects, leaving
    // only locale.name() to match.
    const QString code =
        locale.language() == QLocale::C ? QString() : QLocale::languageToCode(locale.language());
    return defaultLanguageRow(code, locale.name());
}

int defaultLanguageRow()
{
    return defaultLanguageRow(QLocale::system());
}

TranscriptDisplay transcriptForDisplay(const QString& text)
{
    qsizetype end = std::min(text.size(), TranscriptDisplay::kMaxShownCharacters);
    // When the cap falls just after a high surrogate, the end steps back one character so the
    // shown text never ends in half a surrogate pair.
    if (end < text.size() && end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    // Where a line may break, as the text view's layout finds it; the end of the part looked at counts as
    // one.
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text.constData(), end);
    qsizetype previous = 0;
    for (qsizetype at = breaks.toNextBoundary(); at >= 0; at = breaks.toNextBoundary()) {
        // The distance between two boundaries is a run with no break opportunity. Example: with
        // boundaries at 10 and then 260, the gap of 250 exceeds 200, so end becomes 10 + 200 = 210
        // (or 209 if character 209 is a high surrogate).
        if (at - previous > TranscriptDisplay::kMaxUnbrokenRun) {
            end = previous + TranscriptDisplay::kMaxUnbrokenRun;
            if (text.at(end - 1).isHighSurrogate())
                --end;
            break;
        }
        previous = at;
    }
    // For empty text, end is 0, so both shown and cut come out empty and false.
    return {text.left(end), end < text.size()};
}

std::optional<QString> saveTranscriptionText(const QString& text)
{
    const std::optional<QString> folder = platform::AppPaths::temporary();
    if (!folder) {
        platform::Console::print(QStringLiteral("Could not save the transcription: no private folder"));
        return std::nullopt;
    }
    const QString path = *folder + QStringLiteral("/transcription.txt");
    QSaveFile file(path);
    // Any failing step short-circuits the rest. Without commit(), QSaveFile discards its temporary
    // copy, so an earlier transcription.txt is left as it was. The message carries only
    // errorString().
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        platform::Console::print(QStringLiteral("Could not save the transcription: ") + file.errorString());
        return std::nullopt;
    }
    return path;
}

} // namespace OVBasePackage
