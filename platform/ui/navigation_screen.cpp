/*
 * Keeps a stack of screens under a title bar. Each screen is reparented into this widget while it
 * is on the stack, and handed back to its earlier parent when popped; formerParents_ runs parallel
 * to stack_. push and pop call beginAppearance before the change and endAppearance once the
 * UiClock fade ends, or at once when not animated. Stack entries are QPointers, so a screen
 * deleted elsewhere turns null and is skipped. updateBar re-reads the top title and lays out again
 * after every change.
 */
#include "platform/ui/navigation_screen.h"

#include "platform/ui/text.h"
#include "platform/ui/ui_clock.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>

namespace platform::ui {

namespace {
// Bar height in pixels; screens are placed below it unless the bar is hidden.
constexpr int kBarHeight = 44;
// Length of the push and pop fade, passed to UiClock in seconds.
constexpr double kFadeSeconds = 0.3;
} // namespace

NavigationScreen::NavigationScreen(Screen* root, QWidget* parent) : Screen(parent)
{
    bar_ = new QWidget(this);
    auto* row = new QHBoxLayout(bar_);
    row->setContentsMargins(8, 0, 8, 0);
    backButton_ = new Button(localized("Aurivander", QStringLiteral("Back")), bar_);
    backButton_->setAccessibleName(localized("Aurivander", QStringLiteral("Back")));
    backButton_->setFixedWidth(70);
    titleLabel_ = new QLabel(bar_);
    titleLabel_->setAlignment(Qt::AlignCenter);
    QFont font = titleLabel_->font();
    font.setPixelSize(17);
    font.setBold(true);
    titleLabel_->setFont(font);
    row->addWidget(backButton_);
    row->addWidget(titleLabel_, 1);
    row->addSpacing(70);
    connect(backButton_, &QPushButton::clicked, this, [this]() { pop(true); });
    if (root) {
        // Both lists grow together so pop can take the last entry of each as a pair.
        formerParents_.append(root->parentWidget());
        stack_.append(root);
        root->setParent(this);
        // This connection is removed again in pop's completion.
        connect(root, &Screen::titleChanged, this, [this]() { updateBar(); });
        root->show();
    }
    // With no root the bar shows an empty title and no back button.
    updateBar();
}

Screen* NavigationScreen::topScreen() const
{
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
        if (*it)
            return *it;
    }
    return nullptr;
}

QList<Screen*> NavigationScreen::screens() const
{
    QList<Screen*> out;
    for (const auto& s : stack_) {
        if (s)
            out.append(s);
    }
    return out;
}

void NavigationScreen::push(Screen* screen, bool animated)
{
    // A null screen or one already on the stack is ignored, so no screen appears twice.
    if (!screen || stack_.contains(screen))
        return;
    Screen* previous = topScreen();
    formerParents_.append(screen->parentWidget());
    stack_.append(screen);
    screen->setParent(this);
    connect(screen, &Screen::titleChanged, this, [this]() { updateBar(); });
    layoutContent();
    if (previous)
        previous->beginAppearance(false, animated);
    screen->beginAppearance(true, animated);
    // When animated the new screen starts transparent above the previous one and fades in.
    setAlpha(screen, animated ? 0.0 : 1.0);
    screen->show();
    screen->raise();
    updateBar();
    // Guarded pointers let the completion skip screens deleted during the fade.
    QPointer<Screen> prev(previous);
    QPointer<Screen> next(screen);
    auto done = [prev, next, animated]() {
        if (prev) {
            prev->hide();
            prev->endAppearance(false, animated);
        }
        if (next) {
            setAlpha(next, 1.0);
            next->endAppearance(true, animated);
        }
    };
    if (!animated) {
        done();
        return;
    }
    UiClock::current().animate(
        kFadeSeconds, this, [next](double t) { setAlpha(next, t); }, done);
}

Screen* NavigationScreen::pop(bool animated)
{
    // The root is never popped: with fewer than two entries nothing happens.
    if (stack_.size() < 2)
        return nullptr;
    // Removed at once, so topScreen and updateBar already see the screen below.
    QPointer<Screen> leaving = stack_.takeLast();
    QPointer<QWidget> formerParent = formerParents_.takeLast();
    Screen* next = topScreen();
    if (leaving)
        leaving->beginAppearance(false, animated);
    if (next) {
        next->beginAppearance(true, animated);
        next->show();
    }
    updateBar();
    QPointer<Screen> shown(next);
    auto done = [leaving, formerParent, shown, animated]() {
        if (leaving) {
            leaving->hide();
            // Drops every connection to its titleChanged, so later title changes no longer reach
            // this bar.
            leaving->disconnect(leaving, &Screen::titleChanged, nullptr, nullptr);
            // A parent deleted meanwhile leaves a null pointer, giving the screen no parent.
            leaving->setParent(formerParent);
            // Alpha is reset so the screen is opaque when shown again.
            setAlpha(leaving, 1.0);
            leaving->endAppearance(false, animated);
        }
        if (shown)
            shown->endAppearance(true, animated);
    };
    // A leaving screen already deleted has nothing to fade, so completion runs at once.
    if (!animated || !leaving) {
        done();
    } else {
        // Raised so it fades out above the next screen, which is already shown beneath it.
        leaving->raise();
        UiClock::current().animate(
            kFadeSeconds, this, [leaving](double t) { setAlpha(leaving, 1.0 - t); }, done);
    }
    return leaving;
}

void NavigationScreen::popToRoot(bool animated)
{
    while (stack_.size() > 1)
        pop(animated && stack_.size() == 2);
}

void NavigationScreen::setNavigationBarHidden(bool hidden)
{
    bar_->setHidden(hidden);
    layoutContent();
}

bool NavigationScreen::isNavigationBarHidden() const
{
    return bar_->isHidden();
}

void NavigationScreen::viewWillAppear(bool animated)
{
    if (auto* top = topScreen())
        top->beginAppearance(true, animated);
}

void NavigationScreen::viewDidAppear(bool animated)
{
    if (auto* top = topScreen())
        top->endAppearance(true, animated);
}

void NavigationScreen::viewWillDisappear(bool animated)
{
    if (auto* top = topScreen())
        top->beginAppearance(false, animated);
}

void NavigationScreen::viewDidDisappear(bool animated)
{
    if (auto* top = topScreen())
        top->endAppearance(false, animated);
}

void NavigationScreen::resizeEvent(QResizeEvent* event)
{
    Screen::resizeEvent(event);
    layoutContent();
}

void NavigationScreen::layoutContent()
{
    // Screens fill the space below the bar; with the bar hidden they start at 0 while the bar
    // keeps its geometry.
    const int top = bar_->isHidden() ? 0 : kBarHeight;
    bar_->setGeometry(0, 0, width(), kBarHeight);
    for (const auto& s : stack_) {
        if (s)
            s->setGeometry(0, top, width(), height() - top);
    }
    bar_->raise();
    // A child screen with a presenting screen is raised again after the bar, keeping it on top.
    for (QObject* child : children()) {
        auto* shown = qobject_cast<Screen*>(child);
        if (shown && shown->presentingScreen())
            shown->raise(); // a presentation stays above the bar
    }
}

void NavigationScreen::updateBar()
{
    Screen* top = topScreen();
    titleLabel_->setText(top ? top->title() : QString());
    // Shown only when a screen sits above the root.
    backButton_->setVisible(stack_.size() > 1);
    layoutContent();
}

} // namespace platform::ui
