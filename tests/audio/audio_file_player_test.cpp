// The audio-file player over the offline device: playing to the end, pausing, seeking, resampling, and what
// it says when a file or a device fails.
#include "platform/audio/audio_file_player.h"
#include "platform/audio/codec_file_factory.h"
#include "platform/audio/offline_device.h"
#include "tests/support/audio_files/audio_files.h"
#include "tests/support/event_wait/event_wait.h"

#include "platform/core/disk_work.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <future>

namespace {

using platform::audio::AudioDevice;
using platform::audio::AudioFilePlayer;
using platform::audio::OfflineDevice;
using testing_support::spin;
using testing_support::waitUntil;

// Offline devices that run at a multiple of real time until stopped.
AudioFilePlayer::DeviceMaker offlineDevices(double speed, std::vector<int> blockSizes = {})
{
    return [speed, blockSizes] {
        auto device = std::make_unique<OfflineDevice>();
        device->setSpeed(speed);
        device->setBlockSizes(blockSizes);
        return std::unique_ptr<AudioDevice>(std::move(device));
    };
}

// What the player's device played, once the player's worker has done what was asked.
const std::vector<std::vector<float>>& captured(const AudioFilePlayer& player)
{
    EXPECT_TRUE(waitUntil([&] { return !player.isBusy(); }));
    return dynamic_cast<OfflineDevice&>(*player.device()).captured();
}

// Opens path and waits for the answer: empty when open, else the reason.
std::string openNow(AudioFilePlayer& player, const QString& path, double position = 0.0)
{
    std::string answer = "<no answer>";
    player.open(path.toStdString(), position, [&](const std::string& error) { answer = error; });
    EXPECT_TRUE(waitUntil([&] { return answer != "<no answer>"; }));
    return answer;
}

// Plays and waits until the worker answered: empty when playing, else why not.
std::string playNow(AudioFilePlayer& player)
{
    std::string failure;
    player.setFailedHandler([&](const std::string& error) { failure = error; });
    player.play();
    EXPECT_TRUE(waitUntil([&] { return !player.isBusy(); }));
    player.setFailedHandler(nullptr);
    return failure;
}

// The samples that carry sound: a device that outruns the decoder (an offline device on a busy machine) fills
// the blocks it cannot fill from the file with exact silence, and those gaps are left out.
std::vector<float> sounding(const std::vector<float>& samples)
{
    std::vector<float> out;
    for (float x : samples)
        if (x > 0.0f || x < 0.0f)
            out.push_back(x);
    return out;
}

// Index of the first sample whose magnitude passes threshold, or -1.
long firstSound(const std::vector<float>& samples, float threshold)
{
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (std::fabs(samples[i]) > threshold)
            return static_cast<long>(i);
    return -1;
}

struct AudioFilePlayerTest : ::testing::Test
{
    QTemporaryDir dir;
    QString file(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // A player with a 48 kHz ramp of frames frames open, on offline devices at speed times real time.
    std::unique_ptr<AudioFilePlayer> openRamp(long frames, double speed)
    {
        const QString path = file("ramp.wav");
        EXPECT_TRUE(testing_support::writeRamp(path, 48000.0, frames));
        auto player = std::make_unique<AudioFilePlayer>(offlineDevices(speed));
        EXPECT_EQ(openNow(*player, path), "");
        return player;
    }
};

TEST_F(AudioFilePlayerTest, PlaysAFileToTheEndWithOneFinishedCallback)
{
    const QString path = file("ramp.wav");
    ASSERT_TRUE(testing_support::writeRamp(path, 48000.0, 24000));
    // Block sizes that do not divide the ring's chunks, and one larger than the device's buffer.
    AudioFilePlayer player(offlineDevices(8.0, {37, 512, 5000, 1}), {48000.0, 512, {}});
    ASSERT_EQ(openNow(player, path), "");
    EXPECT_NEAR(player.duration(), 0.5, 1e-3);
    int finished = 0;
    bool success = false;
    bool onMainThread = false;
    player.setFinishedHandler([&](bool ok) {
        ++finished;
        success = ok;
        onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    });
    ASSERT_EQ(playNow(player), "");
    EXPECT_TRUE(player.isPlaying());
    ASSERT_TRUE(waitUntil([&] { return finished > 0; }, 5000));
    spin(100); // the point: no second completion comes after the first
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(success);
    EXPECT_TRUE(onMainThread);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_NEAR(player.currentTime(), 0.5, 1e-3);

    // Every frame of the file left the device once, in order, whatever the block sizes (frame 0 of the ramp
    // is silence itself).
    const std::vector<float>& left = captured(player)[0];
    const std::vector<float> sound = sounding(left);
    ASSERT_EQ(sound.size(), 23999u);
    int misplaced = 0;
    for (long i = 1; i < 24000; ++i)
        misplaced +=
            std::fabs(sound[static_cast<std::size_t>(i - 1)] - testing_support::ramp(i, 24000)) > 1e-6f;
    EXPECT_EQ(misplaced, 0);
    EXPECT_EQ(captured(player)[1], left) << "a mono file plays on both channels";
}

TEST_F(AudioFilePlayerTest, PauseKeepsThePositionAndPlayGoesOnFromThere)
{
    constexpr long kFrames = 96000;
    const std::unique_ptr<AudioFilePlayer> opened = openRamp(kFrames, 4.0);
    AudioFilePlayer& player = *opened;
    ASSERT_TRUE(player.isOpen());
    int finished = 0;
    player.setFinishedHandler([&](bool) { ++finished; });
    ASSERT_EQ(playNow(player), "");
    ASSERT_TRUE(waitUntil([&] { return player.currentTime() > 0.5; }));
    player.pause();
    EXPECT_FALSE(player.isPlaying());
    ASSERT_TRUE(waitUntil([&] { return !player.isBusy(); }));
    const double pausedAt = player.currentTime();
    spin(100); // the point: paused, the position does not move while time passes
    EXPECT_EQ(player.currentTime(), pausedAt);
    EXPECT_EQ(finished, 0);

    ASSERT_EQ(playNow(player), ""); // the device starts a new run: captured() holds only it
    ASSERT_TRUE(waitUntil([&] { return finished > 0; }));
    const std::vector<float>& left = captured(player)[0];
    const auto pausedFrame = static_cast<long>(std::llround(pausedAt * 48000.0));
    ASSERT_FALSE(left.empty());
    EXPECT_FLOAT_EQ(left[0], testing_support::ramp(pausedFrame, kFrames))
        << "resumed at frame " << pausedFrame;
    EXPECT_EQ(finished, 1);

    // After the end, play starts over.
    ASSERT_EQ(playNow(player), "");
    ASSERT_TRUE(waitUntil([&] { return finished > 1; }));
    EXPECT_FLOAT_EQ(captured(player)[0][1], testing_support::ramp(1, kFrames));
}

TEST_F(AudioFilePlayerTest, MovingTheTimeKeepsThePlayState)
{
    constexpr long kFrames = 96000;
    const std::unique_ptr<AudioFilePlayer> opened = openRamp(kFrames, 1.0);
    AudioFilePlayer& player = *opened;
    ASSERT_TRUE(player.isOpen());

    struct Case
    {
        double seconds;
        double expected;
    };
    for (const Case& c : {Case{1.25, 1.25}, Case{-3.0, 0.0}, Case{0.5, 0.5}, Case{99.0, 2.0}}) {
        player.setCurrentTime(c.seconds);
        EXPECT_FALSE(player.isPlaying());
        EXPECT_NEAR(player.currentTime(), c.expected, 1e-9) << c.seconds;
    }
    player.setCurrentTime(1.0);
    ASSERT_EQ(playNow(player), "");
    player.setCurrentTime(0.25);
    EXPECT_TRUE(player.isPlaying());
    ASSERT_TRUE(waitUntil([&] { return player.currentTime() > 0.3; }));
    player.pause();
    // The run after the move starts at the frame moved to (the decoder seeks to within a few frames).
    const float first = captured(player)[0][0];
    EXPECT_NEAR(first * static_cast<float>(kFrames), 12000.0f, 4.0f);
}

TEST_F(AudioFilePlayerTest, AFileAt44100PlaysAtItsPitchOnA48kDevice)
{
    const QString path = file("tone.m4a");
    ASSERT_TRUE(testing_support::writeM4aTone(path, 44100.0, 1000.0, 1.0));
    AudioFilePlayer player(offlineDevices(8.0), {48000.0, 256, {}});
    ASSERT_EQ(openNow(player, path), "");
    EXPECT_NEAR(player.duration(), 1.0, 0.05);
    bool finished = false;
    player.setFinishedHandler([&](bool) { finished = true; });
    ASSERT_EQ(playNow(player), "");
    EXPECT_DOUBLE_EQ(player.device()->granted().sampleRate, 48000.0);
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    const std::vector<float> left = sounding(captured(player)[0]);
    const long start = firstSound(left, 0.01f);
    ASSERT_GE(start, 0);
    ASSERT_GE(left.size(), static_cast<std::size_t>(start) + 40000);
    // Upward zero crossings over half a second in the middle: 500 at 1 kHz; 544 if the file's frames played
    // unconverted at the device's rate.
    int crossings = 0;
    for (long i = start + 10000; i < start + 34000; ++i)
        crossings +=
            left[static_cast<std::size_t>(i - 1)] < 0.0f && left[static_cast<std::size_t>(i)] >= 0.0f;
    EXPECT_NEAR(crossings, 500, 2);
    // And it lasted as long at 48 kHz as it did at 44.1 kHz.
    EXPECT_NEAR(player.currentTime(), 1.0, 0.05);
}

TEST_F(AudioFilePlayerTest, FailuresAreReportedWithAReason)
{
    const QString notAudio = file("notes.m4a");
    QFile text(notAudio);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("these are not sounds");
    text.close();
    AudioFilePlayer player(offlineDevices(1.0));
    const std::string error = openNow(player, notAudio);
    EXPECT_NE(error.find("notes.m4a"), std::string::npos) << error;
    EXPECT_FALSE(player.isOpen());
    EXPECT_EQ(playNow(player), "no file is open");
    EXPECT_FALSE(player.isPlaying());

    // A device that refuses to open: play says why and nothing plays.
    const QString path = file("ramp.wav");
    ASSERT_TRUE(testing_support::writeRamp(path, 48000.0, 4800));
    AudioFilePlayer refused(offlineDevices(1.0), {1.0, 256, {}}); // no device runs at 1 Hz
    ASSERT_EQ(openNow(refused, path), "");
    EXPECT_NE(playNow(refused), "");
    EXPECT_FALSE(refused.isPlaying());
    AudioFilePlayer none([] { return std::unique_ptr<AudioDevice>(); });
    ASSERT_EQ(openNow(none, path), "");
    EXPECT_EQ(playNow(none), "there is no audio output device");
    EXPECT_FALSE(none.isPlaying());
}

// A failure to start that is answered only after the play was taken back and asked again (and that play
// started) belongs to the old run: it neither stops the new one nor is told.
TEST_F(AudioFilePlayerTest, AStaleFailureNeverStopsALaterPlay)
{
    const QString path = file("ramp.wav");
    ASSERT_TRUE(testing_support::writeRamp(path, 48000.0, 96000));
    int made = 0; // the worker's only, one at a time
    AudioFilePlayer player([&made]() -> std::unique_ptr<AudioDevice> {
        if (made++ == 0)
            return nullptr; // the first play finds no output
        auto device = std::make_unique<OfflineDevice>();
        device->setSpeed(1.0);
        return device;
    });
    ASSERT_EQ(openNow(player, path), "");
    std::string failure;
    player.setFailedHandler([&](const std::string& error) { failure = error; });
    player.play();
    // The worker has tried the first play; its answer waits on the main queue, not yet delivered.
    std::promise<void> tried;
    platform::DiskWork::post([&tried] { tried.set_value(); });
    tried.get_future().wait();
    player.pause();
    player.play();
    ASSERT_TRUE(waitUntil([&] { return !player.isBusy(); }));
    EXPECT_EQ(failure, "");
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(made, 2);
    player.pause();
}

// The file and the device are the worker's: while it stands still (a disk that does not answer, a server that
// does not answer), every call returns at once and says what was asked; once it goes on, that is what plays.
TEST_F(AudioFilePlayerTest, NoCallWaitsForTheFileOrTheDevice)
{
    constexpr long kFrames = 96000;
    const QString path = file("ramp.wav");
    ASSERT_TRUE(testing_support::writeRamp(path, 48000.0, kFrames));
    AudioFilePlayer player(offlineDevices(1.0));
    std::promise<void> release;
    platform::DiskWork::post([held = release.get_future().share()] { held.wait(); });

    QElapsedTimer clock;
    clock.start();
    std::string opened = "<no answer>";
    player.open(path.toStdString(), 0.0, [&](const std::string& error) { opened = error; });
    player.setCurrentTime(1.0);
    player.play();
    EXPECT_LT(clock.elapsed(), 100);
    EXPECT_TRUE(player.isPlaying());
    EXPECT_TRUE(player.isBusy());
    EXPECT_DOUBLE_EQ(player.currentTime(), 1.0);
    spin(100); // the point: nothing is answered while the worker stands still
    EXPECT_EQ(opened, "<no answer>");
    EXPECT_TRUE(player.isPlaying());

    release.set_value();
    ASSERT_TRUE(waitUntil([&] { return !player.isBusy(); }));
    EXPECT_EQ(opened, "");
    EXPECT_TRUE(player.isPlaying());
    ASSERT_TRUE(waitUntil([&] { return player.currentTime() > 1.05; }));
    player.pause();
    // The run began where the time was moved to while the worker stood still.
    EXPECT_NEAR(captured(player)[0][0] * static_cast<float>(kFrames), 48000.0f, 4.0f);
    EXPECT_NEAR(player.duration(), 2.0, 1e-9);
}

// What was asked while the worker stood still and then taken back (a pause, or the player going) never
// sounds: no device is even opened for it once the worker goes on.
TEST_F(AudioFilePlayerTest, APlayTakenBackBeforeTheWorkerGotToItNeverSounds)
{
    const QString path = file("ramp.wav");
    ASSERT_TRUE(testing_support::writeRamp(path, 48000.0, 48000));
    for (const bool destroyed : {false, true}) {
        SCOPED_TRACE(destroyed ? "player destroyed" : "paused");
        std::atomic<int> made{0};
        auto player = std::make_unique<AudioFilePlayer>([&made] {
            ++made;
            return std::unique_ptr<AudioDevice>(std::make_unique<OfflineDevice>());
        });
        ASSERT_EQ(openNow(*player, path), "");
        std::promise<void> release;
        platform::DiskWork::post([held = release.get_future().share()] { held.wait(); });
        player->play();
        if (destroyed)
            player.reset();
        else
            player->pause();
        release.set_value();
        ASSERT_TRUE(waitUntil([] { return platform::DiskWork::pending() == 0; }));
        EXPECT_EQ(made.load(), 0);
        if (player) {
            EXPECT_FALSE(player->isPlaying());
            EXPECT_EQ(player->device(), nullptr);
        }
    }
}

} // namespace
