/*
 * Replaces renameat2 for the program that links this, so a test can make every rename with
 * RENAME_NOREPLACE fail with EINVAL and count the refusals. NoReplaceRefusal turns the switch on
 * for its lifetime, and all other calls go on to the next renameat2 found after this one.
 */
#include "tests/support/no_replace_refusal/no_replace_refusal.h"

#include <atomic>
#include <cerrno>

#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>

namespace {

std::atomic<bool> refuseNoReplace{false};
std::atomic<int> refusedNoReplace{0};

} // namespace

// The stand-in for the C library's renameat2 in the program that links this.
extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags)
{
    // Refuses only when the flag is set and the switch is on; any other flags go through.
    if ((flags & RENAME_NOREPLACE) != 0 && refuseNoReplace.load()) {
        refusedNoReplace.fetch_add(1);
        errno = EINVAL;
        return -1;
    }
    using Real = int (*)(int, const char*, int, const char*, unsigned int);
    // Looked up once; RTLD_NEXT skips this definition and finds the next renameat2 in load order.
    static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "renameat2"));
    return real(fromFolder, from, toFolder, to, flags);
}

namespace testing_support {

NoReplaceRefusal::NoReplaceRefusal(bool refuse)
{
    // The count is reset on construction only; the destructor turns refusal off but keeps the
    // count.
    refusedNoReplace.store(0);
    refuseNoReplace.store(refuse);
}

NoReplaceRefusal::~NoReplaceRefusal()
{
    refuseNoReplace.store(false);
}

int NoReplaceRefusal::refused() const
{
    return refusedNoReplace.load();
}

} // namespace testing_support
