#include "platform/audio/device_host.h"
#include "platform/audio/pulse_device.h"
#include "platform/audio/pulse_session.h"
#include "server_test_support.h"
#include "tests/support/event_wait/event_wait.h"

#include <gtest/gtest.h>

#include <memory>

using namespace platform::audio;
using audio_test::pactl;
using audio_test::run;
using testing_support::waitUntil;

namespace {

// The real device, counting how often it is asked for its inputs (each time a round trip to the server).
class ListingCounter final : public AudioDevice
{
public:
    explicit ListingCounter(std::shared_ptr<AudioDevice> inner) : inner_(std::move(inner)) {}

    int listings = 0;

    std::string backendName() const override { return inner_->backendName(); }
    std::vector<DeviceInfo> inputDevices() override
    {
        ++listings;
        return inner_->inputDevices();
    }
    std::vector<DeviceInfo> outputDevices() override { return inner_->outputDevices(); }
    bool open(const OpenRequest& request, AudioCallback* callback, std::string& error) override
    {
        return inner_->open(request, callback, error);
    }
    bool start(std::string& error) override { return inner_->start(error); }
    void stop() override { inner_->stop(); }
    void close() override { inner_->close(); }
    bool isOpen() const override { return inner_->isOpen(); }
    bool isRunning() const override { return inner_->isRunning(); }
    GrantedFormat granted() const override { return inner_->granted(); }
    std::uint64_t xrunCount() const override { return inner_->xrunCount(); }
    bool deviceLost() const override { return inner_->deviceLost(); }

private:
    std::shared_ptr<AudioDevice> inner_;
};

// Unloads every module of that name the server runs; false when pactl failed.
bool unloadAll(const QString& module)
{
    QString list;
    if (!pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")}, &list))
        return false;
    for (const QString& line : list.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(u'\t');
        if (fields.size() > 1 && fields[1] == module && !pactl({QStringLiteral("unload-module"), fields[0]}))
            return false;
    }
    return true;
}

} // namespace

// A host asks the server for its inputs once and again only after a route notice (wired as the engines wire
// it): calls in between cost nothing, and sources coming and going on the server still show.
TEST(DeviceHostInputs, PresenceFollowsTheServersSourcesWithoutAQueryPerCall)
{
    if (!audio_test::installed("pulseaudio") || !audio_test::installed("pactl"))
        GTEST_SKIP() << "pulseaudio or pactl is not installed";
    audio_test::PrivateServer server(audio_test::PrivateServer::Kind::Pulse); // its sources all go below
    ASSERT_TRUE(server.start());
    PulseSession session(nullptr, 50, 100);
    ASSERT_TRUE(session.isConnected());
    auto device = std::make_shared<ListingCounter>(std::make_shared<PulseDevice>());
    DeviceHost host(device);
    int notices = 0;
    QObject context;
    QObject::connect(&session, &AudioSession::routeChanged, &context, [&](RouteChangeReason) {
        ++notices;
        host.inputsChanged();
    });
    // Calls between notices are answered without the server.
    const auto answersFromWhatItSaw = [&](bool expected) {
        const int before = device->listings;
        for (int i = 0; i < 20; ++i)
            ASSERT_EQ(host.hasInput(), expected);
        EXPECT_LE(device->listings, before + 1); // the first call after a notice asks
        const int asked = device->listings;
        for (int i = 0; i < 20; ++i)
            host.hasInput();
        EXPECT_EQ(device->listings, asked);
    };

    answersFromWhatItSaw(true);
    EXPECT_EQ(device->listings, 1);

    // Every source goes: the sinks first (their monitors are sources too; PipeWire's stand-in for a missing
    // sink with them), then the microphone, whose leaving is a notice of its own.
    ASSERT_TRUE(unloadAll(QStringLiteral("module-always-sink")) &&
                unloadAll(QStringLiteral("module-null-sink")));
    ASSERT_TRUE(waitUntil([&] { return session.currentRoute().outputs.empty(); }, 5000));
    ASSERT_TRUE(unloadAll(QStringLiteral("module-null-source")));
    EXPECT_TRUE(waitUntil([&] { return !host.hasInput(); }, 5000))
        << "the microphone left; the host still has it";
    EXPECT_LE(device->listings, 1 + notices);
    answersFromWhatItSaw(false);

    // PipeWire's pulse server makes a source as a null sink of the source class.
    const QStringList source =
        audio_test::onPipeWire()
            ? QStringList{QStringLiteral("module-null-sink"), QStringLiteral("sink_name=arrived"),
                          QStringLiteral("media.class=Audio/Source/Virtual"),
                          QStringLiteral("channel_map=mono")}
            : QStringList{QStringLiteral("module-null-source"), QStringLiteral("source_name=arrived")};
    ASSERT_TRUE(pactl(QStringList{QStringLiteral("load-module")} + source));
    EXPECT_TRUE(waitUntil([&] { return host.hasInput(); }, 5000))
        << "a source arrived; the host did not see it";
    EXPECT_LE(device->listings, 1 + notices);
    answersFromWhatItSaw(true);
}
