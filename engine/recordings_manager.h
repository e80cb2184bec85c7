#pragma once

#include "engine/recording.h"

#include <QList>

namespace Aurivander {

// The finished recordings: the M4A and CAF files of the documents folder, newest first, those whose
// conversion still runs marked. Main thread; reads every file's headers on each call, nothing is cached.
class RecordingsManager
{
public:
    static RecordingsManager& shared();

    QList<Recording> recordings() const;
};

} // namespace Aurivander
