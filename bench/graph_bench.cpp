// bench_graph: the listening engine (listen_offline) over 10 minutes of stereo 48 kHz noise against sox
// running the same chain on the same file, and the render cost of the chain per 64-frame block.
//   ratio chain_vs_sox <sox seconds / our seconds>
//   block64[_all_reverbs]_{median,p99,worst}_share <render time / the block's real-time budget>
#include "platform/graph/audio_engine.h"
#include "platform/graph/filters.h"
#include "platform/graph/mixer.h"
#include "platform/graph/reverb_nodes.h"
#include "tests/support/build_paths.h"
#include "tests/support/wav/wav_files.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace platform::graph;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The sample rate drives both the engine's manual rendering and the per-block budget below: 64 /
// 48000 s, about 1.333 ms.
constexpr double kRate = 48000.0;
// The six centre and gain pairs are read by the Chain, by listen_offline's --band arguments and by
// sox's equalizer arguments, so an edit here changes all three.
const float kCentres[6] = {60, 250, 1000, 2500, 6000, 12000};
const float kGainsDb[6] = {-3, 3, -3, 3, -3, 3};

struct Chain
{
    std::shared_ptr<AudioEngine> engine = AudioEngine::make();
    std::shared_ptr<Node> output;
    // The listening chain with one reverb (the system reverb), or with all four running.
    Chain(int maxFrames, bool allReverbs)
    {
        std::string error;
        engine->enableManualRenderingMode(kRate, maxFrames, error, 2);
        std::shared_ptr<Node> last = engine->inputNode();
        // Each node wraps the one before it, so audio flows from the input through the nodes in
        // construction order; moving a line moves that stage in the chain.
        last = std::make_shared<HighPassFilter>(
            last, HighPassFilter::Settings{.cutoffHz = 400.0f, .resonanceDb = 0.6f});
        last = std::make_shared<PeakingEqualizer>(
            last, PeakingEqualizer::Settings{.centreHz = 1000.0f, .gain = 1.4125f, .q = 0.707f}); // +3 dB
        last = std::make_shared<LowPassFilter>(
            last, LowPassFilter::Settings{.cutoffHz = 8000.0f, .resonanceDb = 0.6f});
        // Decibels become a linear gain: -3 dB gives 10^(-0.15), about 0.708, and +3 dB about
        // 1.413.
        for (int i = 0; i < 6; ++i)
            last = std::make_shared<PeakingEqualizer>(
                last, PeakingEqualizer::Settings{
                          .centreHz = kCentres[i], .gain = std::pow(10.0f, kGainsDb[i] / 20), .q = 0.707f});
        last = std::make_shared<SystemReverb>(last, 0.5f);
        if (allReverbs) {
            auto unit = std::make_shared<Reverb2Unit>(last);
            unit->setParameter(Reverb2Unit::DryWetMix, 50.0f);
            last = unit;
            last = std::make_shared<CostelloReverb>(last, 0.8f, 1603.0f);
            last = std::make_shared<FlatFrequencyResponseReverb>(last, 3.32f, 0.1f);
        }
        // A gain of 2 matches listen_offline's --gain 2,2 and sox's gain 6, since 20·log10(2) is
        // about 6.02 dB.
        last = std::make_shared<Fader>(last, 2.0f);
        output = std::make_shared<Mixer>(std::vector<std::shared_ptr<Node>>{last});
        // The output is attached before start so the engine starts with the whole chain in place.
        engine->setOutput(output);
        engine->start(error);
    }
};

double seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// std::system returns the shell's status; every caller treats anything other than zero as failure.
int run(const std::string& command)
{
    return std::system(command.c_str());
}

} // namespace

int main()
{
    // The process id in the directory name keeps concurrent runs from sharing files.
    const fs::path dir = fs::temp_directory_path() / ("aur-bench-graph-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string in = (dir / "noise.wav").string();
    const std::string ours = (dir / "ours.wav").string();
    const std::string theirs = (dir / "sox.wav").string();
    // Ten minutes of 32-bit float stereo white noise at 0.3; this first sox call also shows
    // whether sox is installed.
    if (run("sox -n -r 48000 -c 2 -b 32 -e floating-point '" + in + "' synth 600 whitenoise vol 0.3") != 0) {
        std::fprintf(stderr, "sox is needed for this benchmark\n");
        return 1;
    }

    // Ours: the listening engine itself, driven as the main screen drives it (voice filter, six bands, the
    // room space, gain 2), reading and writing the files as sox does.
    std::string bands;
    // For i = 0 this appends " --band 1:60:0.707:-3.000000", because std::to_string prints a float
    // with six decimals.
    for (int i = 0; i < 6; ++i)
        bands += " --band " + std::to_string(i + 1) + ":" + std::to_string(static_cast<int>(kCentres[i])) +
                 ":0.707:" + std::to_string(kGainsDb[i]);
    const std::string listen = std::string("'") + testing_support::listenOfflineProgram().toStdString() + "' --in '" + in + "' --out '" + ours +
                               "' --gain 2,2 --voice on --space room" + bands;
    // The timing covers the whole listen_offline process, including its start-up and file reading
    // and writing, as the sox timing does.
    const auto t0 = Clock::now();
    if (run(listen) != 0) {
        std::fprintf(stderr, "listen_offline failed: %s\n", listen.c_str());
        return 1;
    }
    const auto t1 = Clock::now();
    std::string eq;
    for (int i = 0; i < 6; ++i)
        eq += " equalizer " + std::to_string(static_cast<int>(kCentres[i])) + " 1.414q " +
              std::to_string(kGainsDb[i]);
    const std::string sox = "sox '" + in + "' -b 32 -e floating-point '" + theirs +
                            "' highpass 400 lowpass 8000" + eq + " reverb 50 gain 6";
    const auto t2 = Clock::now();
    if (run(sox) != 0) {
        std::fprintf(stderr, "sox failed: %s\n", sox.c_str());
        return 1;
    }
    const auto t3 = Clock::now();
    std::printf("chain over 600 s: ours %.3f s, sox %.3f s\n", seconds(t0, t1), seconds(t2, t3));
    // A ratio above 1 means the listening engine finished faster than sox.
    std::printf("ratio chain_vs_sox %.3f\n", seconds(t2, t3) / seconds(t0, t1));

    // Render cost per 64-frame block: the chain above, then with all four reverbs running.
    for (const bool allReverbs : {false, true}) {
        Chain chain(64, allReverbs);
        std::vector<float> il(64), ir(64), ol(64), orr(64);
        float* inCh[2] = {il.data(), ir.data()};
        float* outCh[2] = {ol.data(), orr.data()};
        // Seeding with 1 gives both passes the same noise.
        std::uint32_t state = 1;
        std::vector<double> costs;
        // Sixty seconds of audio: 60 × 48000 / 64 = 45000 blocks.
        const int blocks = static_cast<int>(60 * kRate / 64);
        costs.reserve(static_cast<std::size_t>(blocks));
        for (int b = 0; b < blocks; ++b) {
            for (int i = 0; i < 64; ++i) {
                // A 32-bit linear congruential step, wrapping modulo 2^32.
                state = state * 1664525u + 1013904223u;
                // state >> 8 keeps the top 24 bits (0 to 16777215); dividing by 2^23 and
                // subtracting 1 maps them to -1 up to just under 1, then 0.3 scales that; both
                // channels get the same sample.
                il[static_cast<std::size_t>(i)] = ir[static_cast<std::size_t>(i)] =
                    0.3f * (static_cast<float>(state >> 8) / 8388608.0f - 1.0f);
            }
            const float* const* input = inCh;
            // Only the render call is timed; noise generation stays outside the measurement.
            const auto a = Clock::now();
            chain.engine->renderOffline(64, outCh, 2, input, 2);
            costs.push_back(seconds(a, Clock::now()));
        }
        // Sorting lets an index pick a percentile: with 45000 costs the median is index 22500 and
        // p99 is index 44550.
        std::sort(costs.begin(), costs.end());
        // A share of 1.0 means the block took its entire real-time slot.
        const double budget = 64.0 / kRate;
        const char* name = allReverbs ? "block64_all_reverbs" : "block64";
        std::printf("%s_median_share %.5f\n", name, costs[costs.size() / 2] / budget);
        std::printf("%s_p99_share %.5f\n", name, costs[costs.size() * 99 / 100] / budget);
        std::printf("%s_worst_share %.5f\n", name, costs.back() / budget);
    }
    // The directory is removed only on this path; the early error returns leave it behind.
    fs::remove_all(dir);
    return 0;
}
