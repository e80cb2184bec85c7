#pragma once

#include <string>
#include <vector>

namespace testing_support {

// Notes every file-system call the main thread makes while a watch lives: the test program stands in for
// the C library's calls that reach a disk (mkdir, stat and its kin, access, opening files and folders,
// rename, unlink) and passes each on. A test holds the main thread to "never waits on a disk" by
// asserting that a watch over a click's work saw nothing: on a stalled disk, each of those calls could
// hang the window. Construct it on the main thread; one at a time.
class MainThreadDiskWatch
{
public:
    MainThreadDiskWatch();
    ~MainThreadDiskWatch();
    MainThreadDiskWatch(const MainThreadDiskWatch&) = delete;
    MainThreadDiskWatch& operator=(const MainThreadDiskWatch&) = delete;

    // "call path" of each call seen so far, in order.
    std::vector<std::string> calls() const;
};

} // namespace testing_support
