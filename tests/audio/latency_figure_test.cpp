// The latency figure of one side of a stream: the buffers' estimate corrected by the median of what the server
// lists, bounded, following a change of buffers at once.
#include "platform/audio/latency_figure.h"

#include <gtest/gtest.h>

#include <limits>

using platform::audio::LatencyFigure;

TEST(LatencyFigure, TheEstimateCorrectedByTheMedianOfWhatTheServerLists)
{
    LatencyFigure figure;
    figure.setEstimate(0.010);
    EXPECT_DOUBLE_EQ(figure.seconds(), 0.010) << "no report yet: the estimate";
    // Reports of 14, 15, 30 (one late) and 16 ms: the median excess is 5.5 ms, the late one does not move it.
    for (const double ms : {14.0, 15.0, 30.0, 16.0})
        EXPECT_TRUE(figure.report(ms / 1000.0));
    EXPECT_NEAR(figure.seconds(), 0.0155, 1e-9);
    // The buffers grow: the figure follows at once, upwards, before any new report.
    figure.setEstimate(0.015);
    EXPECT_NEAR(figure.seconds(), 0.0205, 1e-9);
    // Reports below the estimate (a queue that holds less than its target) take the figure below it, never
    // below nothing; on the capture side the estimate is the least.
    LatencyFigure capture(true);
    capture.setEstimate(0.015);
    for (int i = 0; i < LatencyFigure::kReports; ++i) {
        figure.report(0.002);
        capture.report(0.002);
    }
    EXPECT_NEAR(figure.seconds(), 0.002, 1e-9);
    EXPECT_DOUBLE_EQ(capture.seconds(), 0.015);
    figure.setEstimate(0.001);
    EXPECT_DOUBLE_EQ(figure.seconds(), 0.0);
    figure.forget();
    EXPECT_DOUBLE_EQ(figure.seconds(), 0.001);
}

TEST(LatencyFigure, AReportNoServerCouldHoldIsNotTakenAndTheFigureStaysBounded)
{
    const double wrapped = 384307168202.282368; // seconds: an index that wrapped, as a server once gave
    const struct
    {
        double report;
        bool taken;
    } cases[] = {{0.0, true},
                 {LatencyFigure::kMostSeconds, true},
                 {-0.001, false},
                 {LatencyFigure::kMostSeconds + 0.001, false},
                 {wrapped, false},
                 {std::numeric_limits<double>::infinity(), false},
                 {std::numeric_limits<double>::quiet_NaN(), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report);
        LatencyFigure figure;
        figure.setEstimate(0.010);
        EXPECT_EQ(figure.report(c.report), c.taken);
        EXPECT_EQ(figure.reports(), c.taken ? 1 : 0);
        EXPECT_GE(figure.seconds(), 0.0);
        EXPECT_LE(figure.seconds(), LatencyFigure::kMostSeconds);
    }
    // An estimate out of a wrapped number is bounded too.
    LatencyFigure figure;
    figure.setEstimate(wrapped);
    EXPECT_DOUBLE_EQ(figure.seconds(), LatencyFigure::kMostSeconds);
    figure.setEstimate(std::numeric_limits<double>::quiet_NaN());
    EXPECT_DOUBLE_EQ(figure.seconds(), 0.0);
}
