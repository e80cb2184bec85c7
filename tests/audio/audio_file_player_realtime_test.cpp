// Real-time safety of the audio-file player: its device callback neither allocates nor frees, while it plays,
// pauses, moves and runs to the end with block sizes of every kind.
#include "platform/audio/audio_file_player.h"
#include "platform/audio/offline_device.h"
#include "tests/support/alloc_guard/alloc_guard.h"
#include "tests/support/audio_files/audio_files.h"
#include "tests/support/event_wait/event_wait.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using platform::audio::AudioDevice;
using platform::audio::AudioFilePlayer;
using platform::audio::OfflineDevice;

TEST(AudioFilePlayerRealTime, TheCallbackNeverAllocatesOrFrees)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tone.m4a"));
    ASSERT_TRUE(testing_support::writeM4aTone(path, 44100.0, 440.0, 2.0));
    // Each device is an offline device wrapped in GuardedDevice, and the render counts checked at
    // the end come from that guard.
    AudioFilePlayer player([] {
        auto offline = std::make_shared<OfflineDevice>();
        // Blocks range from one frame to 9000 frames in no regular order, and the device runs at
        // eight times real time.
        offline->setBlockSizes({64, 1, 333, 4096, 7, 9000});
        offline->setSpeed(8.0);
        return std::unique_ptr<AudioDevice>(std::make_unique<testing_support::GuardedDevice>(offline));
    });
    std::string failure;
    player.setFailedHandler([&](const std::string& reason) { failure = reason; });
    std::string opened = "<no answer>";
    player.open(path.toStdString(), 0.0, [&](const std::string& answer) { opened = answer; });
    int finished = 0;
    player.setFinishedHandler([&](bool) { ++finished; });
    // The counts are zeroed right before play, so only callbacks from this playback onward are
    // counted.
    testing_support::resetRenderCounts();
    player.play();
    ASSERT_TRUE(testing_support::waitUntil([&] { return player.currentTime() > 0.3; }));
    // The asynchronous open is checked only after playback has advanced, by which time it has
    // answered.
    ASSERT_EQ(opened, "");
    // Pause, a move while paused, play, then a move while playing: each change the callback must
    // follow without allocating.
    player.pause();
    player.setCurrentTime(1.0);
    player.play();
    player.setCurrentTime(0.5);
    // Running to the file's end brings the callback's end-of-file path into the counts.
    ASSERT_TRUE(testing_support::waitUntil([&] { return finished > 0; }));
    player.stop();
    // Waits for the worker to go idle after stop, so every callback up to the device stopping is
    // counted.
    ASSERT_TRUE(testing_support::waitUntil([&] { return !player.isBusy(); }));
    EXPECT_EQ(failure, "");
    EXPECT_EQ(testing_support::allocationsInRender(), 0);
    EXPECT_EQ(testing_support::releasesInRender(), 0);
}

} // namespace
