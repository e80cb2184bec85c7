#pragma once

#include "engine/ov_audio_engine.h"

#include <atomic>
#include <memory>
#include <vector>

namespace testing_support {

// An engine converter that does what a script says to each conversion, in the order they start: convert
// for real (M4A at 48 kHz), convert for real but pause half-way (its unfinished output exists) until
// released, fail leaving a partial output behind, or pause half-way and then fail. Conversions past the
// script convert. A held conversion goes on when released, when cancelled (its engine goes away) or after a
// minute; release it in the fixture's destructor so that a failed check never leaves it waiting.
class ScriptedConverter
{
public:
    enum class Step { Convert, HoldMidway, Fail, HoldThenFail };

    explicit ScriptedConverter(std::vector<Step> steps = {});
    ScriptedConverter(const ScriptedConverter&) = delete;
    ScriptedConverter& operator=(const ScriptedConverter&) = delete;

    // For OVAudioEngine::Parts; shares the script with this object.
    Aurivander::OVAudioEngine::Converter converter() const;
    // any thread
    void release() { state_->released.store(true); }
    bool held() const { return state_->held.load(); }

private:
    struct State
    {
        std::vector<Step> steps;
        std::atomic<int> calls{0};
        std::atomic<bool> held{false};
        std::atomic<bool> released{false};
    };
    std::shared_ptr<State> state_;
};

} // namespace testing_support
