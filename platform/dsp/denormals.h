#pragma once

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define AUR_DSP_HAS_MXCSR 1
#endif

namespace platform::dsp {

// Sets flush-to-zero and denormals-are-zero for the current thread while in scope. Kernels with feedback
// also zero tiny state themselves, so they stay clean where the CPU offers no such mode.
class ScopedNoDenormals
{
public:
    ScopedNoDenormals() noexcept
    {
#ifdef AUR_DSP_HAS_MXCSR
        saved_ = _mm_getcsr();
        _mm_setcsr(saved_ | 0x8040u);
#endif
    }
    ~ScopedNoDenormals()
    {
#ifdef AUR_DSP_HAS_MXCSR
        _mm_setcsr(saved_);
#endif
    }
    ScopedNoDenormals(const ScopedNoDenormals&) = delete;
    ScopedNoDenormals& operator=(const ScopedNoDenormals&) = delete;

private:
    unsigned int saved_ = 0;
};

// Zeroes values too small to matter (about -400 dB) before they can turn denormal.
inline float flushTiny(float v) noexcept
{
    return (v < 1e-20f && v > -1e-20f) ? 0.0f : v;
}
inline double flushTiny(double v) noexcept
{
    return (v < 1e-30 && v > -1e-30) ? 0.0 : v;
}

} // namespace platform::dsp
