#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

class QPainter;

namespace platform::ui {

// A spinning activity indicator (the large style is 37 points square). Hidden while stopped.
class ActivityIndicator : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kLargeSize = 37;

    explicit ActivityIndicator(QWidget* parent = nullptr);
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return timer_.isActive(); }
    void setColor(const QColor& color);
    QSize sizeHint() const override { return {kLargeSize, kLargeSize}; }

    // The number of steps a turn takes, and how one step of it looks (for views that draw spinners of
    // their own, such as the rows of a list).
    static constexpr int kSteps = 8;
    static void paint(QPainter& painter, const QRectF& bounds, const QColor& color, int phase);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer timer_;
    QColor color_ = Qt::white;
    int phase_ = 0;
};

} // namespace platform::ui
