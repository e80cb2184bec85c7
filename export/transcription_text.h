#pragma once

#include <QList>
#include <QString>

class QLocale;

#include <optional>

namespace OVBasePackage {

// A spoken language the backend transcribes: the label shown to the user and the identifier sent as
// "language".
struct Language
{
    QString label;
    QString identifier;
    bool operator==(const Language&) const = default;
};

// The twenty languages of the transcription screen, in the order it lists them.
const QList<Language>& transcriptionLanguages();

// The row of the language the screen starts with: the entry whose identifier equals the device's language
// code, else the one that equals its locale identifier ("-" read as "_"), both without regard to case, else
// row 0. The other forms ask the given locale, or the system's.
int defaultLanguageRow(const QString& languageCode, const QString& localeIdentifier);
int defaultLanguageRow(const QLocale& locale);
int defaultLanguageRow();

// What the result panel shows of a transcription. A text view lays out a paragraph as a whole, and a run
// without a break opportunity costs it time by the square of the run's length (a one-line "WWWW…" of
// 128 Ki characters holds the window for seconds): the text is shown whole while it is within
// kMaxShownCharacters and has no run longer than kMaxUnbrokenRun, else only its start, up to the first
// such run (with kMaxUnbrokenRun characters of it) and within kMaxShownCharacters. cut says whether that is
// less than the whole text.
struct TranscriptDisplay
{
    static constexpr qsizetype kMaxShownCharacters = 50000;
    static constexpr qsizetype kMaxUnbrokenRun = 200;

    QString shown;
    bool cut = false;
};
TranscriptDisplay transcriptForDisplay(const QString& text);

// Writes the text, UTF-8, to "transcription.txt" in the app's private temporary folder, replacing the file
// as a whole or not at all. Returns the file's path, or nullopt when it could not be written (the reason goes
// to the console, never the text). Main thread.
std::optional<QString> saveTranscriptionText(const QString& text);

} // namespace OVBasePackage
