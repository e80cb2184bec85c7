#pragma once

#include "engine/recording.h"

#include <QList>

namespace Aurivander {

class OVAudioEngine;

// The recordings: the M4A and CAF files of the documents folder and the recordings whose conversion runs
// (listed under the name they will have, marked converting) and those whose raw audio waits for the next
// start's conversion (listed under the raw file, marked awaiting conversion), newest first. Main thread;
// reads every file's headers on each call, nothing is cached.
class RecordingsManager
{
public:
    // The shared store reads the shared engine.
    static RecordingsManager& shared();

    // A store over another engine's conversions; null means the shared engine, looked up at each call.
    explicit RecordingsManager(const OVAudioEngine* engine = nullptr) : engine_(engine) {}

    QList<Recording> recordings() const;

private:
    const OVAudioEngine* engine_;
};

} // namespace Aurivander
