#pragma once

#include "platform/services/services.h"

namespace platform::audio {
class AudioDevice;
class AudioSession;
} // namespace platform::audio

namespace Aurivander {

// Record permission on a desktop: the audio server decides what the app can record from. Granted while the
// session offers a capture source that is not the monitor of an output or, when the audio goes through JACK
// (where libpulse may not run at all), while JACK offers capture ports. Asked again, it looks again (so a
// microphone plugged in since is found). The answer comes on a later turn of the main queue; JACK's ports are
// listed on a thread of its own (a stopped server holds the listing), so the device must outlive the answer.
// Main thread.
class SessionRecordPermission final : public platform::services::RecordPermission
{
public:
    explicit SessionRecordPermission(const platform::audio::AudioSession* session,
                                     platform::audio::AudioDevice* jackDevice = nullptr)
        : session_(session), jackDevice_(jackDevice)
    {
    }
    State state() const override;
    void request(std::function<void(bool granted)> completion) override;

private:
    const platform::audio::AudioSession* session_;
    platform::audio::AudioDevice* jackDevice_;
};

} // namespace Aurivander
