#pragma once

#include <QString>

#include <optional>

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
// The numbers a thumb can show are the only gains the booster ever gets: tenths from 0.0x to 1.0x and whole
// numbers from 1x to kMaximumGain. The shown number nearest to gain (clamped to 0..kMaximumGain).
double snappedGain(double gain);
// A gain from outside (a screen reader, the settings file): the shown number nearest to it, or nothing when
// it is not a finite number within 0..kMaximumGain (refused, not clamped: 1e9 is no wish for 200x).
std::optional<double> acceptedGain(double gain);
// A stored gain for the sliders: acceptedGain(), or kDefaultGain where that refuses it.
double sanitizedGain(double stored);
// The slider position of the shown number nearest to the gain at position: where every input leaves a thumb.
double snappedPosition(double position, double maximum);
// The most one screen-reader call may raise a gain, in steps: as far as a Page key, so that no single call
// takes the gain to the top (a drag's jump is seen on the way; a reader's is not). Lowering is not limited.
constexpr int kReaderRaiseSteps = 5;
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
