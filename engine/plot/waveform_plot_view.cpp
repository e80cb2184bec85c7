/*
 * Keeps the last buffer of samples and a history of per-buffer peaks, and paints one or the other.
 * updateBuffer copies the samples, appends their largest absolute value to rolling_ (capped at
 * kRollingBars) and asks for a repaint; each setter stores its value and repaints. paintEvent maps
 * values clamped to -1..1 onto the height, drawing a line across the width for a buffer plot or
 * vertical bars anchored at the right edge for a rolling plot.
 */
#include "engine/plot/waveform_plot_view.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace OVBasePackage {

namespace {
constexpr std::size_t kRollingBars = 128;
} // namespace

WaveformPlotView::WaveformPlotView(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(120, 60);
    setAccessibleName(QStringLiteral("Waveform"));
}

void WaveformPlotView::setPlotType(PlotType type)
{
    type_ = type;
    update();
}

void WaveformPlotView::setBackgroundColor(const QColor& color)
{
    background_ = color;
    update();
}

void WaveformPlotView::setColor(const QColor& color)
{
    color_ = color;
    update();
}

void WaveformPlotView::setShouldCenterYAxis(bool center)
{
    centerY_ = center;
    update();
}

void WaveformPlotView::updateBuffer(const float* samples, int count)
{
    ++updates_;
    // A negative count is taken as 0, which still appends a peak of 0.
    samples_.assign(samples, samples + std::max(0, count));
    float peak = 0.0f;
    for (float s : samples_)
        peak = std::max(peak, std::abs(s));
    rolling_.push_back(peak);
    // With 129 peaks, the oldest one is erased, keeping the newest 128.
    if (rolling_.size() > kRollingBars)
        rolling_.erase(rolling_.begin(),
                       rolling_.begin() + static_cast<long>(rolling_.size() - kRollingBars));
    update();
}

void WaveformPlotView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), background_);
    const double w = width(), h = height();
    // Centred: zero in the middle, full scale at the edges; otherwise zero at the bottom.
    const double zero = centerY_ ? h / 2.0 : h - 1.0;
    // For a height of 100, centred: zero 50 and scale 49, so 1 maps to y 1 and -1 to y 99; not
    // centred: zero 99 and scale 98.
    const double scale = centerY_ ? h / 2.0 - 1.0 : h - 2.0;
    const auto y = [&](double value) { return zero - std::clamp(value, -1.0, 1.0) * scale; };
    painter.setPen(QPen(color_, 1.5));
    if (type_ == PlotType::buffer) {
        // Fewer than two samples leave only the background, and avoid dividing by zero in step.
        if (samples_.size() < 2)
            return;
        QPainterPath path;
        const double step = w / static_cast<double>(samples_.size() - 1);
        path.moveTo(0.0, y(samples_[0]));
        for (std::size_t i = 1; i < samples_.size(); ++i)
            path.lineTo(static_cast<double>(i) * step, y(samples_[i]));
        painter.drawPath(path);
        return;
    }
    const double bar = w / static_cast<double>(kRollingBars);
    // Width 256 with 32 peaks: bar 2 and x0 192, so the bars fill the right quarter with the
    // newest at the right edge.
    const double x0 = w - bar * static_cast<double>(rolling_.size());
    for (std::size_t i = 0; i < rolling_.size(); ++i) {
        const double x = x0 + bar * static_cast<double>(i) + bar / 2.0;
        const double v = rolling_[i];
        // Centred bars run from +v to -v; otherwise from the peak down to the bottom line.
        painter.drawLine(QPointF(x, y(v)), QPointF(x, centerY_ ? y(-v) : zero));
    }
}

} // namespace OVBasePackage
