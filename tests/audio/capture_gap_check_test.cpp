// The check that finds capture a server lost without saying so, fed the reports a server would send: a
// source that keeps time, one report taken late, a real loss, a slow source clock.
#include "platform/audio/capture_gap_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using platform::audio::CaptureGapCheck;

namespace {

constexpr double kRate = 48000.0;
constexpr std::uint64_t kStartUs = 5'000'000;
constexpr std::uint64_t kEveryUs = 250'000; // as often as the device asks

// One report as the server would send it, `atUs` after the start: the source produced frames at `clock`
// times the nominal rate, the client read all but `heldFrames` of them, and `lostFrames` never reached it.
// A report taken late carries a time stamp `lateUs` after the moment its indices were read.
struct Report
{
    std::uint64_t atUs;
    double heldFrames = 240.0;
    double lostFrames = 0.0;
    std::uint64_t lateUs = 0;
    double clock = 1.0;
};

int lossesCounted(const std::vector<Report>& reports)
{
    CaptureGapCheck check;
    check.start(kRate, kStartUs);
    int losses = 0;
    for (const Report& r : reports) {
        const double produced = static_cast<double>(r.atUs) * 1e-6 * kRate * r.clock;
        const auto captured = static_cast<std::uint64_t>(produced - r.heldFrames - r.lostFrames);
        losses += check.report(kStartUs + r.atUs + r.lateUs, r.heldFrames, captured) ? 1 : 0;
    }
    return losses;
}

// Reports every quarter second from the first on, for `count` of them, each made by `at(i)`.
template <typename Make> std::vector<Report> series(int count, Make&& at)
{
    std::vector<Report> reports;
    for (int i = 1; i <= count; ++i)
        reports.push_back(at(i, Report{static_cast<std::uint64_t>(i) * kEveryUs}));
    return reports;
}

} // namespace

TEST(CaptureGapCheck, CountsALossOnceAndNothingElse)
{
    struct Case
    {
        const char* what;
        std::vector<Report> reports;
        int losses;
    };
    const Case cases[] = {
        {"a source that keeps time, read with jitter",
         series(40,
                [](int i, Report r) {
                    r.heldFrames = 120.0 + 960.0 * (i % 3);
                    return r;
                }),
         0},
        // The server stamped one report a tenth of a second after it read its indices: that report alone sees
        // a gap twice the tolerance, the reports after it none.
        {"one report taken late, then normal ones",
         series(20,
                [](int i, Report r) {
                    r.lateUs = i == 8 ? 100'000 : 0;
                    return r;
                }),
         0},
        {"two late reports apart",
         series(20,
                [](int i, Report r) {
                    r.lateUs = i == 5 || i == 12 ? 100'000 : 0;
                    return r;
                }),
         0},
        // A tenth of a second lost from the ninth report on: counted once, however many reports see it.
        {"capture lost for good",
         series(20,
                [](int i, Report r) {
                    r.lostFrames = i >= 9 ? 4800.0 : 0.0;
                    return r;
                }),
         1},
        {"lost twice",
         series(30,
                [](int i, Report r) {
                    r.lostFrames = (i >= 9 ? 4800.0 : 0.0) + (i >= 20 ? 9600.0 : 0.0);
                    return r;
                }),
         2},
        // Less than the tolerance cannot be told from the reports' jitter.
        {"a loss below the tolerance",
         series(20,
                [](int i, Report r) {
                    r.lostFrames = i >= 9 ? 1200.0 : 0.0;
                    return r;
                }),
         0},
        // A source whose clock runs 500 ppm slow, for two minutes.
        {"a slow source clock",
         series(480,
                [](int, Report r) {
                    r.clock = 1.0 - 500e-6;
                    return r;
                }),
         0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lossesCounted(c.reports), c.losses) << c.what;
}

// Before capture flows (the source has not started yet) the gap grows by itself: no loss. Measured afresh
// after forget() (a paused source), a pause is no loss either.
TEST(CaptureGapCheck, TimeWithoutCaptureIsNoLoss)
{
    CaptureGapCheck check;
    check.start(kRate, kStartUs);
    int losses = 0;
    std::uint64_t captured = 0;
    for (int i = 1; i <= 8; ++i) // half a second before the first frame, then reading as it comes
        losses += check.report(kStartUs + static_cast<std::uint64_t>(i) * kEveryUs, 0.0,
                               captured = i <= 2 ? 0 : captured + 12000)
                      ? 1
                      : 0;
    check.forget();
    for (int i = 20; i <= 30; ++i) // a second and a half paused, then on
        losses +=
            check.report(kStartUs + static_cast<std::uint64_t>(i) * kEveryUs, 0.0, captured += 12000) ? 1 : 0;
    EXPECT_EQ(losses, 0);
}

// Ten minutes of listening with the reports' jitter, then a fifth of a second lost near the end: the floor
// keeps pace with the reports, so the slack a slow clock is allowed never adds up to hide a short loss.
TEST(CaptureGapCheck, AShortLossAfterTenMinutesIsCountedOnce)
{
    constexpr int kReports = 2400; // 600 s
    const std::vector<Report> reports = series(kReports, [](int i, Report r) {
        r.heldFrames = 120.0 + 960.0 * (i % 3);
        r.lostFrames = i >= kReports - 12 ? 9600.0 : 0.0;
        return r;
    });
    EXPECT_EQ(lossesCounted(reports), 1);
}
