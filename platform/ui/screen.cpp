#include "platform/ui/screen.h"

#include "platform/ui/alert_controller.h"
#include "platform/ui/navigation_screen.h"
#include "platform/ui/phone_window.h"
#include "platform/ui/ui_clock.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QResizeEvent>

namespace platform::ui {

namespace {
constexpr double kFadeSeconds = 0.3;

// The widget a presentation covers: the outermost screen that holds this one.
Screen* presentationContext(Screen* screen)
{
    Screen* context = screen;
    for (QWidget* w = screen->parentWidget(); w; w = w->parentWidget()) {
        if (auto* s = qobject_cast<Screen*>(w))
            context = s;
    }
    return context;
}

// Swallows the input meant for one screen or anything inside it, for as long as the guard lives. An
// application-wide filter, because a press that began before the dismissal may be grabbed by any child.
class ClosingInputGuard : public QObject
{
public:
    explicit ClosingInputGuard(QWidget* screen) : QObject(screen), screen_(screen)
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::ContextMenu: {
            auto* widget = qobject_cast<QWidget*>(watched);
            return widget && (widget == screen_ || screen_->isAncestorOf(widget));
        }
        default:
            return false;
        }
    }

private:
    QWidget* screen_;
};
} // namespace

Screen::Screen(QWidget* parent) : View(parent)
{
    setAutoFillBackground(false);
}

Screen::~Screen() = default;

void Screen::loadViewIfNeeded()
{
    if (loaded_)
        return;
    loaded_ = true;
    viewDidLoad();
}

void Screen::setTitle(const QString& title)
{
    title_ = title;
    emit titleChanged(title);
}

void Screen::beginAppearance(bool appearing, bool animated)
{
    if (appearing) {
        loadViewIfNeeded();
        viewWillAppear(animated);
    } else {
        viewWillDisappear(animated);
    }
}

void Screen::endAppearance(bool appearing, bool animated)
{
    if (appearing)
        viewDidAppear(animated);
    else
        viewDidDisappear(animated);
}

void Screen::present(Screen* screen, bool animated, std::function<void()> completion)
{
    if (!screen || presented_ || screen == this)
        return;
    Screen* context = presentationContext(this);
    presented_ = screen;
    screen->presenting_ = this;
    screen->formerParent_ = screen->parentWidget();
    screen->setParent(context);
    screen->setGeometry(context->rect());
    screen->beginAppearance(true, animated);
    setAlpha(screen, animated ? 0.0 : 1.0);
    screen->show();
    screen->raise();
    QPointer<Screen> guard(screen);
    auto finish = [guard, animated, completion = std::move(completion)]() {
        if (!guard)
            return;
        setAlpha(guard, 1.0);
        guard->endAppearance(true, animated);
        if (completion)
            completion();
    };
    if (!animated) {
        finish();
        return;
    }
    UiClock::current().animate(
        kFadeSeconds, screen, [guard](double t) { setAlpha(guard, t); }, finish);
}

void Screen::dismiss(bool animated, std::function<void()> completion)
{
    if (presented_) {
        finishDismiss(presented_, animated, std::move(completion));
        return;
    }
    if (presenting_) {
        finishDismiss(this, animated, std::move(completion));
        return;
    }
    if (completion)
        completion();
}

void Screen::finishDismiss(Screen* screen, bool animated, std::function<void()> completion)
{
    if (screen->closing_) {
        // Already on its way out: a second dismissal (a second click, Escape during the fade) adds nothing.
        if (completion)
            screen->closing_->push_back(std::move(completion));
        return;
    }
    auto completions = std::make_shared<std::vector<std::function<void()>>>();
    if (completion)
        completions->push_back(std::move(completion));
    screen->closing_ = completions;
    screen->closingInputGuard_ = new ClosingInputGuard(screen);
    QPointer<Screen> guard(screen);
    screen->beginAppearance(false, animated);
    auto done = [guard, animated, completions]() {
        if (guard) {
            delete guard->closingInputGuard_.data();
            guard->closing_.reset();
            guard->hide();
            if (guard->presenting_)
                guard->presenting_->presented_ = nullptr;
            guard->presenting_ = nullptr;
            guard->setParent(guard->formerParent_);
            setAlpha(guard, 1.0);
            guard->endAppearance(false, animated);
        }
        // A completion may dismiss or present again: run the ones collected so far from a copy.
        const auto waiting = *completions;
        for (const auto& then : waiting)
            if (then)
                then();
    };
    if (!animated) {
        done();
        return;
    }
    UiClock::current().animate(
        kFadeSeconds, nullptr, [guard](double t) { setAlpha(guard, 1.0 - t); }, done);
}

void Screen::presentAlert(AlertController* alert)
{
    if (alert)
        alert->presentOver(this);
}

NavigationScreen* Screen::navigationScreen() const
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* nav = qobject_cast<NavigationScreen*>(w))
            return nav;
    }
    return nullptr;
}

void Screen::addSegue(const QString& identifier, Segue::Kind kind, std::function<Screen*()> destination,
                      QWidget* container)
{
    segues_[identifier] = SegueEntry{kind, std::move(destination), container};
}

bool Screen::performSegue(const QString& identifier, QObject* sender)
{
    auto it = segues_.find(identifier);
    if (it == segues_.end() || !it->second.destination)
        return false;
    const SegueEntry entry = it->second;
    Screen* destination = entry.destination();
    if (!destination)
        return false;
    Segue segue{identifier, entry.kind, this, destination, sender};
    prepare(segue);
    switch (entry.kind) {
    case Segue::Kind::Present:
        present(destination, true);
        break;
    case Segue::Kind::Push:
        if (auto* nav = navigationScreen())
            nav->push(destination, true);
        else
            present(destination, true);
        break;
    case Segue::Kind::Embed: {
        QWidget* container = entry.container ? entry.container.data() : this;
        destination->setParent(container);
        if (container->layout())
            container->layout()->addWidget(destination);
        else
            destination->setGeometry(container->rect());
        destination->beginAppearance(true, false);
        destination->show();
        destination->endAppearance(true, false);
        break;
    }
    case Segue::Kind::Replace:
        if (auto* phone = qobject_cast<PhoneWindow*>(window()))
            phone->setRootScreen(destination);
        break;
    }
    return true;
}

void Screen::resizeEvent(QResizeEvent* event)
{
    View::resizeEvent(event);
    // Screens shown over this one, and embedded ones without a container of their own, follow its size.
    for (QObject* child : children()) {
        auto* screen = qobject_cast<Screen*>(child);
        if (screen && screen->presenting_)
            screen->setGeometry(rect());
    }
}

void Screen::escapePressed()
{
    dismiss(true);
}

void Screen::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && presenting_ && !presented_) {
        escapePressed();
        event->accept();
        return;
    }
    View::keyPressEvent(event);
}

} // namespace platform::ui
