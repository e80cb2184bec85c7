#pragma once

#include <QColor>
#include <QWidget>

#include <vector>

namespace OVBasePackage {

// Draws audio samples as a waveform: a buffer plot shows the last buffer across the width; a rolling plot
// scrolls one bar per buffer (its peak). Main thread.
class WaveformPlotView : public QWidget
{
    Q_OBJECT

public:
    enum class PlotType { buffer, rolling };

    explicit WaveformPlotView(QWidget* parent = nullptr);

    PlotType plotType() const { return type_; }
    void setPlotType(PlotType type);
    QColor backgroundColor() const { return background_; }
    void setBackgroundColor(const QColor& color);
    QColor color() const { return color_; }
    void setColor(const QColor& color);
    bool shouldCenterYAxis() const { return centerY_; }
    void setShouldCenterYAxis(bool center);

    // Plots count samples.
    void updateBuffer(const float* samples, int count);
    const std::vector<float>& samples() const { return samples_; }
    int updateCount() const { return updates_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PlotType type_ = PlotType::buffer;
    QColor background_ = Qt::white;
    QColor color_ = QColor(0x1f, 0x5f, 0xa8);
    bool centerY_ = true;
    std::vector<float> samples_;
    std::vector<float> rolling_;
    int updates_ = 0;
};

} // namespace OVBasePackage
