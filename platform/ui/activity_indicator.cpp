#include "platform/ui/activity_indicator.h"

#include <QPainter>

#include <cmath>

namespace platform::ui {

namespace {
constexpr int kSpokes = 8;
}

ActivityIndicator::ActivityIndicator(QWidget* parent) : QWidget(parent)
{
    setFixedSize(kLargeSize, kLargeSize);
    setAccessibleName(tr("In progress"));
    timer_.setInterval(100);
    connect(&timer_, &QTimer::timeout, this, [this]() {
        phase_ = (phase_ + 1) % kSpokes;
        update();
    });
    hide();
}

void ActivityIndicator::startAnimating()
{
    timer_.start();
    show();
}

void ActivityIndicator::stopAnimating()
{
    timer_.stop();
    hide();
}

void ActivityIndicator::setColor(const QColor& color)
{
    color_ = color;
    update();
}

void ActivityIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    const double outer = std::min(width(), height()) / 2.0;
    for (int i = 0; i < kSpokes; ++i) {
        QColor c = color_;
        c.setAlphaF(static_cast<float>(0.25 + 0.75 * ((i + kSpokes - phase_) % kSpokes) / (kSpokes - 1.0)));
        painter.setPen(QPen(c, outer * 0.22, Qt::SolidLine, Qt::RoundCap));
        const double angle = 2.0 * M_PI * i / kSpokes;
        painter.drawLine(QPointF(std::sin(angle), -std::cos(angle)) * outer * 0.45,
                         QPointF(std::sin(angle), -std::cos(angle)) * outer * 0.9);
    }
}

} // namespace platform::ui
