#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace Aurivander {

// One finished recording as the list shows it.
struct Recording
{
    // The duration of a file that cannot be read as audio (empty, cut off, not a recording).
    static constexpr double kUnplayable = -1.0;
    double duration = 0;                                 // seconds, or kUnplayable
    QDateTime date = QDateTime::currentDateTime();       // when the file was made
    double size = 0;                                     // megabytes of 1,048,576 bytes
    bool isConverting = false;
    // Kept as raw audio that the next start converts (its conversion found no room); url is the raw file.
    bool awaitsConversion = false;
    QString url;                                         // the file's path; empty for "no recording"

    // "mm:ss", or "hh:mm:ss" from one hour on; seconds are cut, not rounded.
    QString durationString() const;
};

// The name a recording made at `when` starts from: the calendar date, "yyyy-MM-dd", in ASCII digits.
QString datedBaseName(const QDateTime& when);

// The first free name base.ext, base_1.ext, base_2.ext, … in folder (starting at index; below 1 means none).
// A name counts as taken when a file of that name exists with the given extension or with "caf", so a
// recording kept as .caf after a failed conversion is never shadowed by a later one, and when its stem is the
// stem of one of the reserved names (the conversions that run now: their files do not exist yet).
QString uniqueFileName(const QString& folder, const QString& base, int index, const QString& fileExtension,
                       const QStringList& reserved = {});

// A file name without its last extension: "2025-03-14_1" for "2025-03-14_1.m4a".
QString fileStem(const QString& fileName);

// Why the recording at path cannot be played, in words for a person ("file is empty", "is a folder, not an
// audio file", "not an audio file"), as opening it for playing finds; none when it opens. Reads the file's
// headers: a worker's call, never the main thread's.
std::optional<QString> whyUnplayable(const QString& path);
// A reason the audio libraries gave about path ("<path>: file is empty") without the path in front: the
// screens name the file themselves.
QString reasonWithoutPath(const QString& error, const QString& path);

} // namespace Aurivander
