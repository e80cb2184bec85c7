/*
 * Records the file-system calls one thread makes while a MainThreadDiskWatch lives. It does this
 * by defining C functions under the C library's names in the test program: each one calls note()
 * and then the library's own function, which it looks up with dlsym(RTLD_NEXT). The constructor
 * clears the shared record and stores the watched thread before it raises watching, and the
 * destructor lowers the flag again. calls() copies the record under seenMutex.
 */
#include "tests/support/disk_watch/main_thread_disk_watch.h"

#include <atomic>
#include <cstdarg>
#include <mutex>
#include <thread>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testing_support {

namespace {

// Every intercepted call reads this flag, on any thread. The acquire loads pair with the
// constructor's release stores.
std::atomic<bool> watching{false};
std::atomic<std::thread::id> watchedThread;
std::mutex seenMutex;
// A function-local static is built on its first use, so it exists whatever order the program's
// other statics start in.
std::vector<std::string>& seen()
{
    static std::vector<std::string> calls;
    return calls;
}
// A call made while noting one (the vector's allocation) is not noted. Only the watched thread gets past the
// thread check, so a plain flag is enough: no thread-local, whose lone byte the linker once laid where the
// loader could not protect it (a test program that would not start).
bool noting = false;

void note(const char* call, const char* path)
{
    // The cheap checks come first: outside a watch, or on another thread, nothing is locked.
    if (!watching.load(std::memory_order_acquire) ||
        std::this_thread::get_id() != watchedThread.load(std::memory_order_acquire) || noting)
        return;
    noting = true;
    {
        const std::lock_guard lock(seenMutex);
        // A null path is written as "(fd)".
        seen().push_back(std::string(call) + ' ' + (path ? path : "(fd)"));
    }
    noting = false;
}

// The C library's own function of that name.
template <typename F> F next(const char* name)
{
    // Each caller keeps the result in a function-local static, so the lookup runs once per
    // function.
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

mode_t modeArgument(int flags, va_list args)
{
    // A mode argument is passed only when O_CREAT or O_TMPFILE is set. O_TMPFILE spans several
    // bits, so all of them must match; reading the argument otherwise would fetch one that was
    // never passed.
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

} // namespace

MainThreadDiskWatch::MainThreadDiskWatch()
{
    {
        const std::lock_guard lock(seenMutex);
        // Each watch starts from an empty record. Because all watches share it, only one can work
        // at a time.
        seen().clear();
    }
    // The thread is stored before the flag is raised, so a call that sees the flag also sees this
    // thread.
    watchedThread.store(std::this_thread::get_id(), std::memory_order_release);
    watching.store(true, std::memory_order_release);
}

MainThreadDiskWatch::~MainThreadDiskWatch()
{
    // Lowering the flag stops the recording; the record stays until the next watch clears it.
    watching.store(false, std::memory_order_release);
}

std::vector<std::string> MainThreadDiskWatch::calls() const
{
    const std::lock_guard lock(seenMutex);
    return seen();
}

} // namespace testing_support

using testing_support::modeArgument;
using testing_support::next;
using testing_support::note;

// Stand-ins: each notes the call and passes it on unchanged.
extern "C" {

int mkdir(const char* path, mode_t mode)
{
    note("mkdir", path);
    static const auto real = next<int (*)(const char*, mode_t)>("mkdir");
    return real(path, mode);
}

int stat(const char* path, struct stat* info)
{
    note("stat", path);
    static const auto real = next<int (*)(const char*, struct stat*)>("stat");
    return real(path, info);
}

int lstat(const char* path, struct stat* info)
{
    note("lstat", path);
    static const auto real = next<int (*)(const char*, struct stat*)>("lstat");
    return real(path, info);
}

int fstatat(int folder, const char* path, struct stat* info, int flags)
{
    note("fstatat", path);
    static const auto real = next<int (*)(int, const char*, struct stat*, int)>("fstatat");
    return real(folder, path, info, flags);
}

int statx(int folder, const char* path, int flags, unsigned int mask, struct statx* info)
{
    note("statx", path);
    static const auto real = next<int (*)(int, const char*, int, unsigned int, struct statx*)>("statx");
    return real(folder, path, flags, mask, info);
}

int access(const char* path, int mode)
{
    note("access", path);
    static const auto real = next<int (*)(const char*, int)>("access");
    return real(path, mode);
}

DIR* opendir(const char* path)
{
    note("opendir", path);
    static const auto real = next<DIR* (*)(const char*)>("opendir");
    return real(path);
}

int open(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    // The mode is read before note() and always passed on as a third argument; the library reads
    // it only when the flags call for it.
    const mode_t mode = modeArgument(flags, args);
    va_end(args);
    note("open", path);
    static const auto real = next<int (*)(const char*, int, ...)>("open");
    return real(path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeArgument(flags, args);
    va_end(args);
    // open64 and the __open_2 forms are all noted as "open", so tests see one name for every way
    // of opening a file.
    note("open", path);
    static const auto real = next<int (*)(const char*, int, ...)>("open64");
    return real(path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeArgument(flags, args);
    va_end(args);
    note("openat", path);
    static const auto real = next<int (*)(int, const char*, int, ...)>("openat");
    return real(folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeArgument(flags, args);
    va_end(args);
    // openat64 is noted as "openat".
    note("openat", path);
    static const auto real = next<int (*)(int, const char*, int, ...)>("openat64");
    return real(folder, path, flags, mode);
}

int __open_2(const char* path, int flags)
{
    // This form takes no mode argument, so there is nothing to forward besides the flags.
    note("open", path);
    static const auto real = next<int (*)(const char*, int)>("__open_2");
    return real(path, flags);
}

int __open64_2(const char* path, int flags)
{
    note("open", path);
    static const auto real = next<int (*)(const char*, int)>("__open64_2");
    return real(path, flags);
}

int rename(const char* from, const char* to)
{
    // Only the source path is noted.
    note("rename", from);
    static const auto real = next<int (*)(const char*, const char*)>("rename");
    return real(from, to);
}

int unlink(const char* path)
{
    note("unlink", path);
    static const auto real = next<int (*)(const char*)>("unlink");
    return real(path);
}

} // extern "C"
