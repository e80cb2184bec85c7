#pragma once

#include <QString>

namespace testing_support {

// Things an unlucky user or another program may leave where the app expects a plain file. Each returns path
// and fails the current test when it cannot be made.

// A FIFO: opening it for reading blocks until a writer comes.
QString plantFifo(const QString& path);
// A file of size bytes that takes no room on disk.
QString plantSparseFile(const QString& path, qint64 size);

// A full disk for this process while it lives: no file can grow past bytes (writes beyond fail with EFBIG,
// the signal that would end the process ignored). Both are restored when it goes. Threads of the process
// share the limit, so a test holds it only around the writes it means to starve.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    unsigned long long previousLimit_ = 0;
    void (*previousHandler_)(int) = nullptr;
};

} // namespace testing_support
