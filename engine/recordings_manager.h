#pragma once

#include "engine/duration_reader.h"
#include "engine/recording.h"
#include "engine/recording_conversions.h"
#include "engine/recording_durations.h"

#include <QList>
#include <QStringList>

#include <memory>
#include <vector>

namespace Aurivander {

class OVAudioEngine;

// The recordings: the M4A and CAF files of the documents folder and the recordings whose conversion runs
// (listed under the name they will have, marked converting) and those whose raw audio waits for the next
// start's conversion (listed under the raw file, marked awaiting conversion), newest first. A listing reads
// the folder and one status of each file; durations come from a cache of what was read before (a file whose
// size or last change differs is read again). Main thread, except read().
class RecordingsManager
{
public:
    // What the engine knows of the recordings that have no finished file yet, taken on the main thread so
    // that the folder can be read elsewhere.
    struct Conversions
    {
        QStringList converting;
        std::vector<RecordingConversions::Running> running;
        std::vector<RecordingConversions::Running> waiting;
    };

    // The shared store reads the shared engine.
    static RecordingsManager& shared();

    // A store over another engine's conversions; null means the shared engine, looked up at each call. The
    // durations it has read are kept in durations; null means the shared store's cache.
    explicit RecordingsManager(const OVAudioEngine* engine = nullptr,
                               std::shared_ptr<RecordingDurations> durations = {});

    // Every recording with its duration: the ones the cache lacks are read now.
    QList<Recording> recordings() const;
    // The same list without reading any file's audio: a duration the cache lacks stays 0 and is asked for in
    // unread, in the order of the rows.
    QList<Recording> recordings(std::vector<DurationReader::Request>& unread) const;

    // The engine's side of a listing. main thread
    Conversions conversions() const;
    // The listing of recordings(unread) over conversions taken before: it reads the folder and each file's
    // status, and no file's audio. Any thread (a worker: the disk decides how long it takes).
    static QList<Recording> read(const Conversions& conversions, RecordingDurations& durations,
                                 std::vector<DurationReader::Request>& unread);

    const std::shared_ptr<RecordingDurations>& durations() const { return durations_; }

private:
    const OVAudioEngine* engine_;
    std::shared_ptr<RecordingDurations> durations_;
};

} // namespace Aurivander
