// bench_spaces: what each space does to the level, and what switching spaces costs the audio thread.
//   loudness SPACE STRENGTH DB      pink noise at -20 dBFS through the listening engine, against the same
//                                   noise through the engine without a space (its level is printed first)
//   peak SPACE STRENGTH PEAK        the largest output sample of that run (1 is the output clamp)
//   decay SPACE STRENGTH SECONDS    reverberation time of the space's impulse response
//   tone SPACE HZ DB                the steady level of a sine at -26 dBFS (0.05) at a third-octave step
//                                   from 100 Hz to 8 kHz (and at 1 kHz), strength 3, against the same sine
//                                   through the engine without a space in the same run (the peer)
//   worst tone SPACE HZ DB          the step of that sweep the space raises most above the dry level
//   worst block during space switches PERCENT
//       the listening engine in 32-frame blocks while a script switches through every space and strength:
//       the worst block's thread CPU time as a share of the 32-frame budget (goal <= 10 %); the same engine
//       left alone is printed beside it as the peer. A shared machine adds random spikes of its own (cache
//       and page misses of other work), so each is the least of three runs' worst blocks: a cost that
//       comes with every switch shows in all three. The number of blocks over 10 % (least of the three
//       runs) tells a cost that comes with the 72 switches from the odd spike. With AUR_BENCH_PER_SPACE
//       set, the worst block of switches into each space alone is printed too.
#include "engine/ov_audio_engine.h"
#include "engine/space.h"
#include "platform/audio/fake_audio_session.h"
#include "platform/audio/held_device.h"
#include "platform/audio/offline_device.h"
#include "platform/core/console.h"
#include "tests/support/spaces/space_probe.h"
#include "tests/support/temp_home.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

using testing_support::SpaceProbe;
namespace audio = platform::audio;

namespace {

double threadSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Wraps the offline device and keeps the thread CPU time of its costliest callback.
class TimedDevice final : public audio::AudioDevice, private audio::AudioCallback
{
public:
    explicit TimedDevice(std::shared_ptr<audio::OfflineDevice> inner) : inner_(std::move(inner)) {}
    std::string backendName() const override { return inner_->backendName(); }
    std::vector<audio::DeviceInfo> inputDevices() override { return inner_->inputDevices(); }
    std::vector<audio::DeviceInfo> outputDevices() override { return inner_->outputDevices(); }
    bool open(const audio::OpenRequest& r, audio::AudioCallback* cb, std::string& error) override
    {
        callback_ = cb;
        return inner_->open(r, this, error);
    }
    bool start(std::string& error) override { return inner_->start(error); }
    void stop() override { inner_->stop(); }
    void close() override { inner_->close(); }
    bool isOpen() const override { return inner_->isOpen(); }
    bool isRunning() const override { return inner_->isRunning(); }
    bool pausesAtRest() const override { return inner_->pausesAtRest(); }
    audio::GrantedFormat granted() const override { return inner_->granted(); }
    std::uint64_t xrunCount() const override { return 0; }
    bool deviceLost() const override { return false; }
    double worstSeconds() const { return worst_.load(); }
    int blocksOver() const { return over_.load(); }
    void clearWorst(double overSeconds)
    {
        worst_.store(0.0);
        over_.store(0);
        overSeconds_.store(overSeconds);
    }

private:
    void process(const float* const* in, int nIn, float* const* out, int nOut, int n) noexcept override
    {
        const double t0 = threadSeconds();
        callback_->process(in, nIn, out, nOut, n);
        const double spent = threadSeconds() - t0;
        if (spent > worst_.load(std::memory_order_relaxed))
            worst_.store(spent, std::memory_order_relaxed);
        if (spent > overSeconds_.load(std::memory_order_relaxed))
            over_.fetch_add(1, std::memory_order_relaxed);
    }
    std::shared_ptr<audio::OfflineDevice> inner_;
    audio::AudioCallback* callback_ = nullptr;
    std::atomic<double> worst_{0.0};
    std::atomic<double> overSeconds_{1.0};
    std::atomic<int> over_{0};
};

struct BlockCosts
{
    double worstSeconds = 0.0;
    int over = 0; // blocks over a tenth of their budget
};

// The 32-frame blocks while `script` runs on this thread against a listening engine; `script` gets the
// engine and returns when it is done.
BlockCosts blockCosts(const std::function<void(Aurivander::OVAudioEngine&)>& script)
{
    auto offline = std::make_shared<audio::OfflineDevice>();
    audio::OfflineDevice::Source noise;
    noise.signal = audio::OfflineDevice::Signal::Noise;
    noise.amplitude = 0.1f;
    offline->setSource(noise);
    offline->setBlockSizes({32});
    offline->setLength(-1);
    offline->setSpeed(1.0);
    auto timed = std::make_shared<TimedDevice>(offline);
    auto device = std::make_shared<audio::HeldDevice>(timed);
    auto session = audio::FakeAudioSession::withHeadphones(SpaceProbe::kRate);
    Aurivander::OVAudioEngine engine({device, session, {}, {}, {}});
    engine.setupSession();
    engine.setupAudioGraph();
    engine.startListening(false);
    std::string error;
    device->release(error);
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // past the start-up blocks
    timed->clearWorst(0.1 * 32.0 / SpaceProbe::kRate);
    script(engine);
    const BlockCosts costs{timed->worstSeconds(), timed->blocksOver()};
    engine.tearDown();
    return costs;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    platform::Console::setSink([](platform::Console::Kind, const QString&) {}); // the engine's own lines
    testing_support::TempHome home;
    const auto spaces = Aurivander::SpaceManager::shared().spaces;

    const double dryDb = SpaceProbe::pinkLoudness(QStringLiteral("none"), 3).db;
    std::printf("dry level against the input %.2f dB\n", dryDb);
    for (const auto& space : spaces) {
        for (int strength = 1; strength <= 5; ++strength) {
            const auto loud = SpaceProbe::pinkLoudness(space->identifier, strength);
            const QByteArray id = space->identifier.toUtf8();
            std::printf("loudness %s %d %.2f\n", id.constData(), strength, loud.db - dryDb);
            std::printf("peak %s %d %.3f\n", id.constData(), strength, static_cast<double>(loud.peak));
            const double decay =
                SpaceProbe::decaySeconds(SpaceProbe::impulseResponse(space->identifier, strength, 30.0));
            std::printf("decay %s %d %.3f\n", id.constData(), strength, decay);
            std::fflush(stdout);
        }
    }

    // Steady sines: 3 s for the tail to build, the RMS of the fourth second. (Outer Space decays in 16 s: it
    // is at about -0.8 dB of its final level by then, which the worst step allows for.)
    const auto toneRms = [](const QString& identifier, double hz) {
        audio::OfflineDevice::Source sine;
        sine.signal = audio::OfflineDevice::Signal::Sine;
        sine.frequencyHz = hz;
        sine.amplitude = 0.05f;
        const auto out = SpaceProbe::render(identifier, 3, static_cast<std::int64_t>(4.0 * SpaceProbe::kRate),
                                            nullptr, sine);
        double sum = 0.0;
        std::size_t count = 0;
        for (const auto& channel : out)
            for (std::size_t i = static_cast<std::size_t>(3.0 * SpaceProbe::kRate); i < channel.size(); ++i) {
                sum += static_cast<double>(channel[i]) * channel[i];
                ++count;
            }
        return count ? std::sqrt(sum / static_cast<double>(count)) : 0.0;
    };
    std::vector<double> sweep;
    for (int third = 0; third <= 18; ++third)
        sweep.push_back(100.0 * std::pow(2.0, third / 3.0));
    sweep.push_back(1000.0);
    std::sort(sweep.begin(), sweep.end());
    std::vector<double> dryTone;
    for (double hz : sweep)
        dryTone.push_back(toneRms(QStringLiteral("none"), hz));
    for (const auto& space : spaces) {
        const QByteArray id = space->identifier.toUtf8();
        double worstDb = -1e9, worstHz = 0.0;
        for (std::size_t i = 0; i < sweep.size(); ++i) {
            const double db = 20.0 * std::log10(toneRms(space->identifier, sweep[i]) / dryTone[i]);
            std::printf("tone %s %.0f %.2f\n", id.constData(), sweep[i], db);
            if (db > worstDb) {
                worstDb = db;
                worstHz = sweep[i];
            }
        }
        std::printf("worst tone %s %.0f %.2f\n", id.constData(), worstHz, worstDb);
        std::fflush(stdout);
    }

    const double budget = 32.0 / SpaceProbe::kRate;
    const auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(60)); };
    const auto leastOfThree = [](const std::function<void(Aurivander::OVAudioEngine&)>& script) {
        BlockCosts least{1e9, 1 << 30};
        for (int run = 0; run < 3; ++run) {
            const BlockCosts costs = blockCosts(script);
            least.worstSeconds = std::min(least.worstSeconds, costs.worstSeconds);
            least.over = std::min(least.over, costs.over);
        }
        return least;
    };
    const BlockCosts switching = leastOfThree([&](Aurivander::OVAudioEngine& engine) {
        for (int round = 0; round < 2; ++round)
            for (const auto& space : spaces)
                for (int strength : {1, 5, 3}) {
                    space->strength = strength;
                    space->applyStrength();
                    engine.activateSpace(*space);
                    pause();
                    engine.activateSpace(Aurivander::NoSpace());
                    pause();
                }
    });
    const BlockCosts dry = leastOfThree([&](Aurivander::OVAudioEngine&) {
        for (int i = 0; i < 36 * 2; ++i)
            pause();
    });
    for (const auto& space : spaces) { // the shared presets as they were
        space->strength = 3;
        space->applyStrength();
    }
    if (qEnvironmentVariableIsSet("AUR_BENCH_PER_SPACE"))
        for (const auto& space : spaces) {
            const BlockCosts costs = leastOfThree([&](Aurivander::OVAudioEngine& engine) {
                for (int i = 0; i < 6; ++i) {
                    engine.activateSpace(*space);
                    pause();
                    engine.activateSpace(Aurivander::NoSpace());
                    pause();
                }
            });
            std::printf("worst block switching %s %.2f\n", space->identifier.toUtf8().constData(),
                        100.0 * costs.worstSeconds / budget);
        }
    std::printf("worst block during space switches %.2f\n", 100.0 * switching.worstSeconds / budget);
    std::printf("worst block without switches %.2f\n", 100.0 * dry.worstSeconds / budget);
    std::printf("blocks over 10 %% during space switches %d\n", switching.over);
    std::printf("blocks over 10 %% without switches %d\n", dry.over);
    return 0;
}
