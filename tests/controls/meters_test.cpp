/*
 * Checks the box level meters and the Monitor needle against fixed tables. pattern turns a meter's
 * boxes into a letter string by comparing each box's background with the meter's four public
 * colours. Each level is written to one side of both meter kinds, and the whole row is compared,
 * which pins the exact thresholds. The Monitor part checks the dB-to-scale map, the smoothing of
 * later readings, the unsmoothed first reading and how the angle scales with width.
 */
#include "controls/box_level_meter.h"
#include "controls/monitor.h"
#include "platform/ui/view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace OVBasePackage;

namespace {
// One letter per box, lowest first: s silent, g green, y yellow, r red.
QString pattern(const BoxLevelMeter& meter, const QList<platform::ui::View*>& boxes)
{
    // A '?' marks a box whose colour matches none of the four, so a wrong colour fails the
    // comparison visibly.
    QString out;
    for (auto* box : boxes) {
        const QColor c = box->backgroundColor();
        out += c == meter.silentColor   ? QLatin1Char('s')
               : c == meter.greenColor  ? QLatin1Char('g')
               : c == meter.yellowColor ? QLatin1Char('y')
               : c == meter.redColor    ? QLatin1Char('r')
                                        : QLatin1Char('?');
    }
    return out;
}
} // namespace

TEST(BoxLevelMeters, ColourTablesFollowTheThresholds)
{
    HorizontalVolumeMeterView horizontal;
    VerticalVolumeMeterView vertical;
    // Before any level is set, every box is silent: 20 per side horizontally, 10 vertically.
    EXPECT_EQ(pattern(horizontal, horizontal.leftBoxes()), QString(20, QLatin1Char('s')));
    EXPECT_EQ(pattern(vertical, vertical.rightBoxes()), QString(10, QLatin1Char('s')));
    struct Case
    {
        double level;
        const char* horizontal;
        const char* vertical;
    };
    // Thresholds: 0.0196 lights one green box horizontally and none vertically, while 0.0197
    // lights two and one. Zero and negative levels stay silent, and 5.0 shows the same row as
    // 0.3732, so that row is already full.
    const Case cases[] = {
        {0.0, "ssssssssssssssssssss", "ssssssssss"},    {-0.5, "ssssssssssssssssssss", "ssssssssss"},
        {1e-9, "gsssssssssssssssssss", "ssssssssss"},   {0.0196, "gsssssssssssssssssss", "ssssssssss"},
        {0.0197, "ggssssssssssssssssss", "gsssssssss"}, {0.1, "ggggggssssssssssssss", "gggsssssss"},
        {0.25, "ggggggggggggysssssss", "ggggggssss"},   {0.3732, "ggggggggggggyyyyyyyr", "ggggggyyrr"},
        {5.0, "ggggggggggggyyyyyyyr", "ggggggyyrr"},
    };
    for (const auto& c : cases) {
        horizontal.setLeftVolume(c.level);
        vertical.setRightVolume(c.level);
        EXPECT_EQ(pattern(horizontal, horizontal.leftBoxes()), QString::fromLatin1(c.horizontal)) << c.level;
        EXPECT_EQ(pattern(vertical, vertical.rightBoxes()), QString::fromLatin1(c.vertical)) << c.level;
        // The stored level is the input times 1.8√2, unclamped: this holds for −0.5 and 5.0 too,
        // and 0.1 gives about 0.2546.
        EXPECT_DOUBLE_EQ(horizontal.internalLeftVolume(), c.level * 1.8 * std::sqrt(2.0));
    }
    // One side does not move the other.
    EXPECT_EQ(pattern(horizontal, horizontal.rightBoxes()), QString(20, QLatin1Char('s')));
    EXPECT_EQ(horizontal.leftBoxes().size(), 20);
    EXPECT_EQ(vertical.leftBoxes().size(), 10);
}

TEST(Monitor, NeedleFollowsTheBentScaleWithSmoothing)
{
    Monitor monitor;
    monitor.resize(165, 100);
    monitor.update(-30.0);
    EXPECT_NEAR(monitor.needle()->rotation(), -0.3316, 1e-4);
    // The map is bent: −10 to −7 dB moves 6 per dB, while 0 to 3 dB moves about 7.3 per dB.
    const std::pair<double, double> scale[] = {{-10, -38}, {-7, -20}, {-5, -2},  {-3, 15},
                                               {0, 32},    {3, 54},   {-30, -80}};
    for (const auto& [db, s] : scale)
        EXPECT_NEAR(Monitor::scalePosition(db), s, 1e-9) << db;
    // Smoothing: 0 dB after −30 dB.
    std::vector<double> seen;
    // Each later reading moves 20 % of the way to the new value: −30 → −24 → −19.2 → −15.36, that
    // is, the gap shrinks by 0.8 each time.
    for (int i = 0; i < 3; ++i) {
        monitor.update(0.0);
        seen.push_back(monitor.previousDbValue());
    }
    EXPECT_NEAR(seen[0], -24.0, 1e-9);
    EXPECT_NEAR(seen[1], -19.2, 1e-9);
    EXPECT_NEAR(seen[2], -15.36, 1e-9);

    // First readings are taken unsmoothed; a non-finite one counts as -30 dB. A 330-wide view turns twice as
    // far.
    const struct
    {
        double db;
        int width;
        double angle;
    } firsts[] = {
        {-std::numeric_limits<double>::infinity(), 165, -0.3316}, {0.0, 165, 0.1494}, {0.0, 330, 0.2988}};
    for (const auto& f : firsts) {
        // A fresh Monitor per case, so every reading is a first one.
        Monitor fresh;
        fresh.resize(f.width, 100);
        fresh.update(f.db);
        EXPECT_NEAR(fresh.needle()->rotation(), f.angle, 1e-4) << f.db << " " << f.width;
    }
    EXPECT_NEAR(Monitor::needleAngle(Monitor::scalePosition(3.0), 165), 0.2539, 1e-4);
    // A position far past the scale still gives a finite angle; at width 165 it is the exact
    // opposite of the −0.3316 that −30 dB gives.
    EXPECT_NEAR(Monitor::needleAngle(500, 165), std::asin(70.0 / 215.0), 1e-12);
}
