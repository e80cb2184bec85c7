#include "platform/ui/phone_window.h"

#include "platform/ui/screen.h"
#include "platform/ui/text.h"

#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>

#include <algorithm>

namespace platform::ui {

PhoneWindow::PhoneWindow(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(appText(QStringLiteral("Aurivander")));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);
    const QScreen* screen = QGuiApplication::primaryScreen();
    resize(fittedSize(screen ? screen->availableSize() : QSize(kWidthPoints, kHeightPoints)));
    setMinimumSize(kWidthPoints / 2, kHeightPoints / 2);
}

void PhoneWindow::followMinimumOf(const Screen* screen)
{
    // The window never gets smaller than its root screen's layout can stand: below that, controls would be
    // laid over each other and clicks would reach ones that are covered.
    const QSize floor(kWidthPoints / 2, kHeightPoints / 2);
    setMinimumSize(screen ? floor.expandedTo(screen->minimumSizeHint()) : floor);
}

QSize PhoneWindow::fittedSize(const QSize& available)
{
    const double fit =
        std::min({1.0, available.height() * 0.9 / kHeightPoints, available.width() * 0.9 / kWidthPoints});
    return QSize(static_cast<int>(kWidthPoints * fit), static_cast<int>(kHeightPoints * fit));
}

void PhoneWindow::setRootScreen(Screen* screen)
{
    if (screen == root_)
        return;
    QPointer<Screen> old = root_;
    // The old root goes back to the parent it had before it became the root, not to the new root's.
    const QPointer<QWidget> oldParent = rootFormerParent_;
    if (screen) {
        rootFormerParent_ = screen->parentWidget();
        screen->setParent(this);
        screen->setGeometry(rect());
        screen->beginAppearance(true, false);
        screen->show();
    }
    if (old) {
        old->beginAppearance(false, false);
        old->hide();
        old->endAppearance(false, false);
        old->setParent(oldParent);
    }
    root_ = screen;
    followMinimumOf(screen);
    if (screen)
        screen->endAppearance(true, false);
}

void PhoneWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (root_)
        root_->setGeometry(rect());
}

} // namespace platform::ui
