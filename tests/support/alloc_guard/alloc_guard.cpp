#include "tests/support/alloc_guard/alloc_guard.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
thread_local bool tInRender = false;
std::atomic<int> gAllocationsInRender{0};
std::atomic<int> gReleasesInRender{0};
} // namespace

void* operator new(std::size_t size)
{
    if (tInRender)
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
    if (p && tInRender)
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
    tInRender = inRender;
}

} // namespace testing_support
