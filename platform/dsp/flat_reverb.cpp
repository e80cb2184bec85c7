/*
 * Runs one all-pass loop per channel whose length is fixed in prepare. setReverbDuration turns a
 * requested −60 dB time into a loop-gain target, and process glides that gain sample by sample
 * through w = x + g·d, y = d − g·w.
 */
#include "platform/dsp/flat_reverb.h"

#include "platform/dsp/denormals.h"
#include "platform/dsp/param.h"

#include <cmath>

namespace platform::dsp {

void FlatReverb::prepare(double sampleRate, double loopDurationSeconds)
{
    loopSeconds_ = clampParam(loopDurationSeconds, 0.001, 1.0, 0.1);
    // For example, 0.1 s at 48 kHz gives 4800 samples. The loop is never shorter than one sample.
    loopSamples_ = std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(loopSeconds_ * sampleRate)));
    for (auto& line : lines_)
        line.prepare(loopSamples_);
    gain_.prepare(sampleRate, kGlideSeconds, 0.0f);
    // An impossible last value makes the following call compute a target even for the default
    // duration.
    duration_ = -1.0;
    setReverbDuration(kDefaultReverbDuration);
    gain_.setImmediate(gain_.target());
}

void FlatReverb::reset() noexcept
{
    for (auto& line : lines_)
        line.clearReadable(loopSamples_);
}

void FlatReverb::setReverbDuration(double seconds) noexcept
{
    if (exactlyEqual(seconds, duration_))
        return;
    duration_ = seconds;
    const double duration = clampParam(seconds, loopSeconds_, 100.0, kDefaultReverbDuration);
    // -60 dB after `duration`: g^(duration / loop) = 0.001; below 1 since duration >= loop.
    gain_.setTarget(static_cast<float>(std::min(0.999, std::pow(0.001, loopSeconds_ / duration))));
}

void FlatReverb::process(const float* inL, const float* inR, float* outL, float* outR, int numFrames) noexcept
{
    ScopedNoDenormals noDenormals;
    const float* in[2] = {inL, inR};
    float* out[2] = {outL, outR};
    // Each channel steps its own copy of the smoother, so both get the same ramp. Storing either
    // copy back leaves the same state.
    const Smoother start = gain_; // both channels glide alike
    for (std::size_t ch = 0; ch < 2; ++ch) {
        DelayLine& line = lines_[ch];
        Smoother gain = start;
        for (int i = 0; i < numFrames; ++i) {
            const float g = gain.next();
            const float delayed = line.tap(loopSamples_);
            const float w = flushTiny(in[ch][i] + g * delayed);
            line.push(w);
            out[ch][i] = delayed - g * w;
        }
        line.markWritten(static_cast<std::size_t>(numFrames));
        gain_ = gain;
    }
}

} // namespace platform::dsp
