#pragma once

#include "platform/services/services.h"

namespace platform::audio {
class AudioSession;
}

namespace Aurivander {

// Record permission on a desktop: the audio server decides what the app can record from. Granted while the
// session offers a capture source that is not the monitor of an output; asked again, it looks again (so a
// microphone plugged in since is found). The answer comes on a later turn of the main queue. Main thread.
class SessionRecordPermission final : public platform::services::RecordPermission
{
public:
    explicit SessionRecordPermission(const platform::audio::AudioSession* session) : session_(session) {}
    State state() const override;
    void request(std::function<void(bool granted)> completion) override;

private:
    const platform::audio::AudioSession* session_;
};

} // namespace Aurivander
