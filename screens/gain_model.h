#pragma once

#include <QString>

// How the main screen's gain sliders map to the booster's linear gains. A slider runs from 0 to maximum; with
// N = floor(maximum / 5), positions below N map linearly onto gains below 1 (position N is unity gain), and
// positions from N to maximum map linearly onto gains from 1 to 200.
namespace Aurivander::GainModel {

constexpr double kMaximumGain = 200.0;
// What a missing or unreadable stored gain restores as.
constexpr double kDefaultGain = 2.0;

// The gain at slider position (0..maximum, maximum at least 5).
double gain(double position, double maximum);
// The slider position that shows gain (the inverse of gain()).
double position(double gain, double maximum);
// A stored gain made safe for the sliders: not a number gives kDefaultGain, anything else is clamped to
// 0..kMaximumGain.
double sanitizedGain(double stored);
// The gain `steps` key steps away from the one the thumb shows (negative steps go down): the steps are the
// numbers the thumb can show, tenths from 0.0x to 1.0x and whole numbers from 1x to kMaximumGain, so that
// every key press changes the shown number by one step. Clamped to 0..kMaximumGain.
double steppedGain(double gain, int steps);
// How many steps a Page key moves.
constexpr int kPageKeySteps = 5;
// The number on a slider's thumb: one decimal below 1 ("0.5x", "1.0x" for 0.96), none from 1 on ("13x").
QString gainText(double gain);
// The thumb caption: "<side>: <gainText>".
QString caption(const QString& side, double gain);

} // namespace Aurivander::GainModel
