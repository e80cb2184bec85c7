#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer timer_;
    QColor color_ = Qt::white;
    int phase_ = 0;
};

} // namespace platform::ui
