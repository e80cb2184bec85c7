#pragma once

#include <QString>

namespace testing_support {

// Things an unlucky user or another program may leave where the app expects a plain file. Each returns path
// and fails the current test when it cannot be made.

// A FIFO: opening it for reading blocks until a writer comes.
QString plantFifo(const QString& path);
// A file of size bytes that takes no room on disk.
QString plantSparseFile(const QString& path, qint64 size);

} // namespace testing_support
