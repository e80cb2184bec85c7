#include "tests/support/alloc_guard/alloc_guard.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
// Starts true so the flag is initialised thread-local data laid inside a loaded segment: a lone zero-filled
// thread-local byte was once placed by the linker on a page no segment maps, and the program would not start.
thread_local bool tOutsideRender = true;
std::atomic<int> gAllocationsInRender{0};
std::atomic<int> gReleasesInRender{0};
} // namespace

void* operator new(std::size_t size)
{
    if (!tOutsideRender)
        gAllocationsInRender.fetch_add(1);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    return operator new(size);
}
void operator delete(void* p) noexcept
{
    if (p && !tOutsideRender)
        gReleasesInRender.fetch_add(1);
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    operator delete(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    operator delete(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    operator delete(p);
}

namespace testing_support {

int allocationsInRender()
{
    return gAllocationsInRender.load();
}

int releasesInRender()
{
    return gReleasesInRender.load();
}

void resetRenderCounts()
{
    gAllocationsInRender.store(0);
    gReleasesInRender.store(0);
}

void setInRender(bool inRender)
{
    tOutsideRender = !inRender;
}

} // namespace testing_support
