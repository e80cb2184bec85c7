/*
 * Placeholder screen: the constructor builds a hidden spinner and label and starts a single-shot
 * timer, and only when it fires after kQuietMs are both shown, so a quick start shows just the
 * background. setWaitingFor may change the words before or after that. layOut puts the spinner
 * just above the middle and the label below it, and runs again on every resize.
 */
#include "screens/starting_screen.h"

#include "platform/ui/activity_indicator.h"
#include "platform/ui/text.h"

#include <QLabel>

#include <algorithm>

namespace Aurivander {

StartingScreen::StartingScreen(QWidget* parent) : platform::ui::Screen(parent)
{
    setBackgroundColor(QColor(20, 22, 26));
    setAccessibleName(platform::ui::appText(QStringLiteral("Starting")));
    spinner_ = new platform::ui::ActivityIndicator(this);
    spinner_->setColor(Qt::white);
    spinner_->hide();
    label_ = new QLabel(this);
    label_->setWordWrap(true);
    label_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QFont font = label_->font();
    font.setPixelSize(16);
    label_->setFont(font);
    QPalette palette = label_->palette();
    palette.setColor(QPalette::WindowText, QColor(235, 235, 240));
    label_->setPalette(palette);
    label_->hide();
    quiet_.setSingleShot(true);
    quiet_.setInterval(kQuietMs);
    connect(&quiet_, &QTimer::timeout, this, [this] {
        spinner_->show();
        spinner_->startAnimating();
        label_->show();
    });
    quiet_.start();
    layOut();
}

void StartingScreen::setWaitingFor(const QString& text)
{
    label_->setText(text);
    label_->setAccessibleName(text);
}

QString StartingScreen::waitingFor() const
{
    return label_->text();
}

bool StartingScreen::saysWhatItWaitsFor() const
{
    // isVisibleTo(this) answers whether the timer has revealed the label, even while the screen
    // itself is not on display.
    return label_->isVisibleTo(this);
}

void StartingScreen::resizeEvent(QResizeEvent* event)
{
    platform::ui::Screen::resizeEvent(event);
    layOut();
}

void StartingScreen::layOut()
{
    const int size = platform::ui::ActivityIndicator::kLargeSize;
    const int middle = height() / 2;
    spinner_->setGeometry((width() - size) / 2, middle - size - 8, size, size);
    const int margin = 24;
    // On small windows, std::max clamps the label's size to zero: a width of 40 gives 40 - 48 =
    // -8, so 0.
    label_->setGeometry(margin, middle + 8, std::max(0, width() - 2 * margin),
                        std::max(0, height() / 2 - 8 - margin));
}

} // namespace Aurivander
