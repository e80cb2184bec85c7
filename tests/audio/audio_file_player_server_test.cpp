// The audio-file player on the test suite's PulseAudio daemon: it plays to the "Headphones" sink in real
// time, at the file's pitch, and reports the end once; a capture of the sink's monitor hears it. On a
// private daemon that stops answering, nothing the caller asks waits for it.
#include "platform/audio/audio_file_player.h"
#include "platform/audio/pulse_device.h"
#include "tests/audio/server_test_support.h"
#include "tests/support/audio_files/audio_files.h"
#include "tests/support/event_wait/event_wait.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

namespace {

using platform::audio::AudioDevice;
using platform::audio::AudioFilePlayer;
using platform::audio::PulseDevice;

// Listens to input 0: counts the frames louder than a threshold, and the frames between upward zero crossings
// that follow each other within a few milliseconds (the sound's periods; a gap where a loaded server missed a
// period of either stream is no period of the tone).
class Listener final : public platform::audio::AudioCallback
{
public:
    std::atomic<long> loudFrames{0};
    std::atomic<long> periods{0};
    std::atomic<long> periodFrames{0};

    void process(const float* const* input, int numIn, float* const* output, int numOut,
                 int numFrames) noexcept override
    {
        for (int c = 0; c < numOut; ++c)
            std::fill(output[c], output[c] + numFrames, 0.0f);
        if (numIn < 1)
            return;
        for (int i = 0; i < numFrames; ++i) {
            const float x = input[0][i];
            if (std::fabs(x) > 0.05f)
                envelope_ = 480; // a hundredth of a second past the last loud sample
            ++sinceCrossing_;
            if (envelope_ > 0) {
                --envelope_;
                loudFrames.fetch_add(1, std::memory_order_relaxed);
            }
            if (envelope_ > 0 && last_ < 0.0f && x >= 0.0f) {
                if (sinceCrossing_ < 100) {
                    periods.fetch_add(1, std::memory_order_relaxed);
                    periodFrames.fetch_add(sinceCrossing_, std::memory_order_relaxed);
                }
                sinceCrossing_ = 0;
            }
            last_ = x;
        }
    }

private:
    int envelope_ = 0;
    long sinceCrossing_ = 0;
    float last_ = 0.0f;
};

TEST(AudioFilePlayerOnPulse, PlaysToTheSinkInRealTimeAtTheFilesPitch)
{
    if (!audio_test::installed("pulseaudio"))
        GTEST_SKIP() << "pulseaudio is not installed: playback on PulseAudio not tested";
    ASSERT_TRUE(PulseDevice::serverRunning()) << "the private PulseAudio server is not running";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tone.m4a"));
    ASSERT_TRUE(testing_support::writeM4aTone(path, 44100.0, 1000.0, 1.0));

    PulseDevice monitor;
    Listener listener;
    std::string error;
    ASSERT_TRUE(monitor.open({48000.0, 256, 1, 2, "headphones.monitor", "speaker"}, &listener, error))
        << error;
    ASSERT_TRUE(monitor.start(error)) << error;

    AudioFilePlayer player([] { return std::unique_ptr<AudioDevice>(std::make_unique<PulseDevice>()); },
                           {48000.0, 1024, "headphones"});
    std::string opened = "<no answer>";
    player.open(path.toStdString(), 0.0, [&](const std::string& answer) { opened = answer; });
    ASSERT_TRUE(testing_support::waitUntil([&] { return opened != "<no answer>"; }, 20000));
    ASSERT_EQ(opened, "");
    std::string failure;
    player.setFailedHandler([&](const std::string& reason) { failure = reason; });
    int finished = 0;
    bool success = false;
    player.setFinishedHandler([&](bool ok) {
        ++finished;
        success = ok;
    });
    QElapsedTimer clock;
    clock.start();
    player.play();
    ASSERT_TRUE(testing_support::waitUntil([&] { return finished > 0 || !failure.empty(); }, 20000));
    ASSERT_EQ(failure, "");
    const double seconds = static_cast<double>(clock.elapsed()) / 1000.0;
    testing_support::spin(200); // the point: no second completion comes after the first
    const std::uint64_t monitorXruns = monitor.xrunCount();
    monitor.close();

    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(success);
    EXPECT_GT(seconds, 0.9) << "played faster than real time";
    // A second of sound, and the stream's start and end on a loaded machine (two busy cores, instrumented):
    // generous, what it catches is an end told only after a time-out. What played is the frames heard below.
    EXPECT_LT(seconds, 10.0);
    const double heardSeconds = static_cast<double>(listener.loudFrames.load()) / 48000.0;
    // What the monitor's capture missed on a loaded machine (its xruns) is not heard, though it played.
    if (monitorXruns == 0) {
        EXPECT_NEAR(heardSeconds, 1.0, 0.15);
    } else {
        EXPECT_LT(heardSeconds, 1.15) << monitorXruns << " xruns of the monitor";
    }
    ASSERT_GT(heardSeconds, 0.5);
    ASSERT_GT(listener.periods.load(), 500);
    EXPECT_NEAR(48000.0 * static_cast<double>(listener.periods.load()) /
                    static_cast<double>(listener.periodFrames.load()),
                1000.0, 25.0);
}

// A server that stops answering (SIGSTOP) holds only the player's worker: play, a move, pause and the
// player's end return at once while the server stands still, and once it answers again the file plays from
// where it was moved to, to the end.
TEST(AudioFilePlayerOnPulse, AServerThatStopsAnsweringNeverHoldsTheCaller)
{
    if (!audio_test::installed("pulseaudio"))
        GTEST_SKIP() << "pulseaudio is not installed";
    audio_test::PrivateServer server(audio_test::PrivateServer::Kind::Pulse);
    ASSERT_TRUE(server.start());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tone.m4a"));
    ASSERT_TRUE(testing_support::writeM4aTone(path, 48000.0, 1000.0, 1.0));
    auto pulse = [] { return std::unique_ptr<AudioDevice>(std::make_unique<PulseDevice>()); };
    auto player = std::make_unique<AudioFilePlayer>(pulse);
    std::string opened = "<no answer>";
    player->open(path.toStdString(), 0.0, [&](const std::string& answer) { opened = answer; });
    ASSERT_TRUE(testing_support::waitUntil([&] { return opened != "<no answer>"; }, 20000));
    ASSERT_EQ(opened, "");
    std::string failure;
    player->setFailedHandler([&](const std::string& reason) { failure = reason; });
    int finished = 0;
    player->setFinishedHandler([&](bool) { ++finished; });

    ASSERT_TRUE(server.freeze(true));
    QElapsedTimer clock;
    clock.start();
    player->play();
    player->setCurrentTime(0.5);
    EXPECT_LT(clock.elapsed(), 100);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_DOUBLE_EQ(player->currentTime(), 0.5);
    testing_support::spin(1500);
    EXPECT_TRUE(player->isBusy()) << "the worker waits for the server";
    ASSERT_TRUE(server.freeze(false));
    ASSERT_TRUE(testing_support::waitUntil([&] { return finished > 0 || !failure.empty(); }, 20000));
    EXPECT_EQ(failure, "");
    EXPECT_NEAR(player->currentTime(), 1.0, 0.1) << "played from the move to the end";

    // Ended while the server stands still, the player lets its device go later, on the worker.
    player->play();
    ASSERT_TRUE(testing_support::waitUntil([&] { return !player->isBusy(); }, 20000));
    ASSERT_TRUE(server.freeze(true));
    clock.restart();
    player.reset();
    EXPECT_LT(clock.elapsed(), 100);
    ASSERT_TRUE(server.freeze(false));
}

} // namespace
