#include "platform/ui/screen.h"

#include "platform/ui/alert_controller.h"
#include "platform/ui/navigation_screen.h"
#include "platform/ui/phone_window.h"
#include "platform/ui/ui_clock.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QRegion>
#include <QResizeEvent>
#include <QScrollArea>

#include <utility>

namespace platform::ui {

namespace {
constexpr double kFadeSeconds = 0.3;
// Below this alpha a person does not see a view (and it hides nothing).
constexpr double kSeenAlpha = 0.05;
const char* const kVeilProperty = "aurVeil";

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

bool isKeyEvent(QEvent::Type type)
{
    return type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride;
}

bool isInputEvent(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::ContextMenu:
        return true;
    default:
        return false;
    }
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
        if (!isInputEvent(event->type()) && event->type() != QEvent::MouseMove)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        return widget && (widget == screen_ || screen_->isAncestorOf(widget));
    }

private:
    QWidget* screen_;
};

// Whether widget lies in a presented screen that is still fading in.
bool inAppearingScreen(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (auto* s = qobject_cast<const Screen*>(w); s && s->presentingScreen())
            return s->isAppearing();
    }
    return false;
}

// The outermost screen holding widget (where presentations over it go), or null.
Screen* outermostScreen(const QWidget* widget)
{
    Screen* context = nullptr;
    for (const QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (auto* s = qobject_cast<Screen*>(const_cast<QWidget*>(w)))
            context = s;
    }
    return context;
}

// The screen presented last over context that is shown and not closing (also while it fades in), or null.
// Raised as it was presented, it is the last one in the stacking order.
Screen* topPresented(const Screen* context, bool appeared)
{
    const QObjectList& children = context->children();
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        auto* s = qobject_cast<Screen*>(*it);
        if (s && s->presentingScreen() && !s->isHidden() && !s->isClosing() &&
            !(appeared && s->isAppearing()))
            return s;
    }
    return nullptr;
}

// Whether a presented screen is fading in over the screens of widget's window.
bool fadingInOver(const QWidget* widget)
{
    const Screen* context = outermostScreen(widget);
    const Screen* top = context ? topPresented(context, false) : nullptr;
    return top && top->isAppearing();
}

QRect windowRect(const QWidget* widget)
{
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

// Whether sibling, stacked over another widget, hides what it lies on from a person and takes its clicks.
bool hidesWhatIsUnder(const QWidget* sibling)
{
    if (sibling->isWindow() || !sibling->isVisible() ||
        sibling->testAttribute(Qt::WA_TransparentForMouseEvents))
        return false;
    if (auto* screen = qobject_cast<const Screen*>(sibling); screen && screen->isClosing())
        return false;
    // A veil covers from the moment it is shown, also while it fades in.
    return sibling->property(kVeilProperty).toBool() || alpha(sibling) >= kSeenAlpha;
}

// The veil (markAsVeil) shown over widget, or null: a veil child of widget itself, or of one of its
// ancestors and stacked above the branch that holds widget.
const QWidget* veilOver(const QWidget* widget)
{
    const QWidget* branch = nullptr;
    for (const QWidget* w = widget; w; branch = w, w = w->isWindow() ? nullptr : w->parentWidget()) {
        const QObjectList& children = w->children();
        const qsizetype from = branch ? children.indexOf(const_cast<QWidget*>(branch)) + 1 : 0;
        for (qsizetype i = from; i < children.size(); ++i) {
            auto* veil = qobject_cast<const QWidget*>(children.at(i));
            if (veil && veil->property(kVeilProperty).toBool() && veil->isVisible() && !veil->isWindow())
                return veil;
        }
    }
    return nullptr;
}

// The nearest screen holding widget (or widget itself), or null.
Screen* enclosingScreen(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (auto* s = qobject_cast<Screen*>(w))
            return s;
    }
    return nullptr;
}

// The controls of top a person sees and reaches with Tab, in Tab order.
QList<QWidget*> seenFocusChain(Screen* top)
{
    QList<QWidget*> chain;
    for (QWidget* w = top->nextInFocusChain(); w && w != top; w = w->nextInFocusChain()) {
        if (top->isAncestorOf(w) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() &&
            Screen::takesInput(w) && Screen::isUncovered(w))
            chain.append(w);
    }
    return chain;
}

// Moves the keyboard focus to the next (or previous) control of top a person sees, round and round; to top
// itself when it has none.
void moveFocusWithin(Screen* top, bool next)
{
    const QList<QWidget*> chain = seenFocusChain(top);
    if (chain.isEmpty()) {
        top->setFocus(Qt::OtherFocusReason);
        return;
    }
    const qsizetype at = chain.indexOf(top->window()->focusWidget());
    qsizetype to = 0;
    if (at < 0)
        to = next ? 0 : chain.size() - 1;
    else
        to = (at + (next ? 1 : chain.size() - 1)) % chain.size();
    QWidget* focus = chain.at(to);
    focus->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // A control inside scrolled content is brought into view, also when the focus came from outside the area.
    for (QWidget* w = focus->parentWidget(); w && w != top; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(w);
            area && area->widget() && area->widget()->isAncestorOf(focus))
            area->ensureWidgetVisible(focus);
    }
}

// Keeps input away from the screens another screen covers: a click, key or focus that reaches a widget of a
// covered screen (a press grabbed before the cover came, a focus left behind, a timer's setFocus) is dropped.
// One for the application, made with the first screen.
class CoveredScreenInputGuard : public QObject
{
public:
    static void ensure()
    {
        static QPointer<CoveredScreenInputGuard> guard;
        if (!guard && qApp)
            guard = new CoveredScreenInputGuard(qApp);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::FocusIn) {
            // The focus was moved into a covered screen: it goes to the screen on top instead. (A screen
            // still fading in may take it: it keeps it once it has appeared.)
            if (!Screen::takesInput(widget) && !inAppearingScreen(widget)) {
                if (Screen* top = Screen::inputScreen(widget))
                    QMetaObject::invokeMethod(
                        top,
                        [top] {
                            QWidget* now = top->window()->focusWidget();
                            if (!now || (!Screen::takesInput(now) && !inAppearingScreen(now)))
                                top->setFocus(Qt::OtherFocusReason);
                        },
                        Qt::QueuedConnection);
            }
            return false;
        }
        // A window under a modal alert takes no key, also one a program sends straight to its widgets.
        if (isKeyEvent(event->type())) {
            const QWidget* modal = QApplication::activeModalWidget();
            if (modal && modal != widget->window() && !modal->isAncestorOf(widget) &&
                modal->parentWidget() && modal->parentWidget()->window() == widget->window())
                return true;
        }
        if (isKeyEvent(event->type()) && outermostScreen(widget) && Screen::takesInput(widget)) {
            // A key typed while a screen fades in goes nowhere.
            if (fadingInOver(widget))
                return true;
            // Nor does one that reaches what a veil covers (typed there, or handed on from the veil's own
            // controls to the screen under it): Escape only tells the screen that shows the veil, which
            // stops its work if it can.
            if (const QWidget* veil = veilOver(widget)) {
                auto* key = static_cast<QKeyEvent*>(event);
                if (event->type() == QEvent::KeyPress && key->key() == Qt::Key_Escape &&
                    key->modifiers() == Qt::NoModifier) {
                    if (Screen* host = enclosingScreen(veil->parentWidget()))
                        host->escapeUnderVeil();
                }
                return true;
            }
            // One typed at a focused control that a panel, sheet or overlay now covers (or that was hidden or
            // shrank to nothing) is dropped, and the keyboard moves to what a person sees: Tab to the next
            // control there, any other key to the screen itself (Escape goes on to it: it closes what covers
            // the control). Keys a control hands on to a helper of its own are not a person's: they pass.
            if (widget != widget->window()->focusWidget() || Screen::isUncovered(widget))
                return false;
            Screen* top = Screen::inputScreen(widget);
            if (event->type() == QEvent::KeyPress && top) {
                auto* key = static_cast<QKeyEvent*>(event);
                if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
                    moveFocusWithin(top, key->key() == Qt::Key_Tab);
                } else {
                    top->setFocus(Qt::OtherFocusReason);
                    if (key->key() == Qt::Key_Escape && Screen::isUncovered(top)) {
                        QKeyEvent escape(QEvent::KeyPress, key->key(), key->modifiers());
                        QCoreApplication::sendEvent(top, &escape);
                    }
                }
            }
            return true;
        }
        return isInputEvent(event->type()) && !Screen::takesInput(widget);
    }

private:
    explicit CoveredScreenInputGuard(QObject* parent) : QObject(parent) { qApp->installEventFilter(this); }
};
// Holds the keyboard on a veil while it is seen: once shown it takes the focus (on its focus target) from
// what it covers, and once hidden it gives the focus back to what had it, or to what a person now sees.
class VeilFocus : public QObject
{
public:
    VeilFocus(QWidget* veil, QWidget* target) : QObject(veil), veil_(veil), target_(target ? target : veil)
    {
        veil->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != veil_)
            return false;
        if (event->type() == QEvent::Show && target_) {
            window_ = veil_->window();
            QWidget* focus = window_->focusWidget();
            if (focus != target_ && !veil_->isAncestorOf(focus))
                origin_ = focus;
            if (Screen::takesInput(veil_) && (!focus || !Screen::isUncovered(focus) || focus == origin_))
                target_->setFocus(Qt::OtherFocusReason);
        } else if (event->type() == QEvent::Hide && window_) {
            // The veil held the keyboard (or left it on nothing a person sees): it goes back, once the hide has
            // run its course (the veil may leave the hierarchy right after).
            QWidget* focus = window_->focusWidget();
            const bool held = !focus || focus == target_ || veil_->isAncestorOf(focus) ||
                              qobject_cast<Screen*>(focus) || (focus != veil_ && !Screen::isUncovered(focus));
            if (held)
                QMetaObject::invokeMethod(
                    window_,
                    [window = window_, origin = origin_] {
                        if (window)
                            Screen::returnFocus(window, origin);
                    },
                    Qt::QueuedConnection);
        }
        return false;
    }

private:
    QWidget* veil_;
    QPointer<QWidget> target_;
    QPointer<QWidget> window_;
    QPointer<QWidget> origin_;
};

// What a presented screen covering its context whole hides there while it is up: the widgets stacked under
// it. As it leaves, those that were shown are shown again, all but one the app hid meanwhile; one the app
// shows meanwhile is hidden again until then. A hidden widget's children keep their own state, so what the
// app changes inside them is untouched.
class CoveredContent : public QObject
{
public:
    explicit CoveredContent(Screen* cover) : QObject(cover)
    {
        const QObjectList& siblings = cover->parentWidget()->children();
        for (QObject* object : siblings) {
            if (object == cover)
                break; // what follows is stacked over the cover
            auto* widget = qobject_cast<QWidget*>(object);
            if (!widget || widget->isWindow())
                continue;
            watched_.append(widget);
            widget->installEventFilter(this);
            if (!widget->isHidden()) {
                shownAfter_.append(widget);
                hideQuietly(widget);
            }
        }
    }
    // The cover goes: what it hid is shown again.
    ~CoveredContent() override
    {
        for (const QPointer<QWidget>& widget : std::exchange(watched_, {}))
            if (widget)
                widget->removeEventFilter(this);
        for (const QPointer<QWidget>& widget : std::exchange(shownAfter_, {}))
            if (widget)
                widget->show();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (hiding_ || (event->type() != QEvent::HideToParent && event->type() != QEvent::ShowToParent))
            return false;
        const QPointer<QWidget> widget(static_cast<QWidget*>(watched));
        shownAfter_.removeAll(widget);
        if (event->type() == QEvent::ShowToParent) {
            shownAfter_.append(widget);
            QMetaObject::invokeMethod(
                this,
                [this, widget] {
                    if (widget && shownAfter_.contains(widget) && !widget->isHidden())
                        hideQuietly(widget);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    // Hides widget so that a later hide() by the app still reaches it (and tells this filter so).
    void hideQuietly(QWidget* widget)
    {
        hiding_ = true;
        widget->hide();
        widget->setAttribute(Qt::WA_WState_ExplicitShowHide, false);
        hiding_ = false;
    }

    QList<QPointer<QWidget>> watched_;
    QList<QPointer<QWidget>> shownAfter_;
    bool hiding_ = false;
};

// The screen that takes input in window, or null when it holds none.
Screen* inputScreenOf(QWidget* window)
{
    if (!window)
        return nullptr;
    if (auto* screen = qobject_cast<Screen*>(window))
        return Screen::inputScreen(screen);
    auto* any = window->findChild<Screen*>();
    return any ? Screen::inputScreen(any) : nullptr;
}
// A screen as assistive technology reads it: what another screen, a panel, a sheet or a veil covers is not
// among its children (a reader finds only what is drawn, as Tab does), and a screen covered whole reads as
// not shown.
class ScreenAccessible final : public QAccessibleWidget
{
public:
    explicit ScreenAccessible(Screen* screen)
        : QAccessibleWidget(screen, screen->isWindow() ? QAccessible::Window : QAccessible::Client)
    {
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (!widget()->isWindow() && widget()->isVisible() && !Screen::isUncovered(widget()))
            state.invisible = true;
        return state;
    }
    int childCount() const override { return static_cast<int>(seenChildren().size()); }
    QAccessibleInterface* child(int index) const override
    {
        const QList<QWidget*> children = seenChildren();
        return index >= 0 && index < children.size() ? QAccessible::queryAccessibleInterface(children[index])
                                                      : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child)
            return -1;
        return static_cast<int>(seenChildren().indexOf(qobject_cast<QWidget*>(child->object())));
    }

private:
    // The child widgets a person may see: hidden ones stay (they read as not shown), covered ones go.
    QList<QWidget*> seenChildren() const
    {
        QList<QWidget*> seen;
        for (QObject* object : widget()->children()) {
            auto* child = qobject_cast<QWidget*>(object);
            if (!child || child->isWindow() || (child->isVisible() && !Screen::isUncovered(child)))
                continue;
            seen.append(child);
        }
        return seen;
    }
};

QAccessibleInterface* screenAccessibleFactory(const QString&, QObject* object)
{
    if (auto* screen = qobject_cast<Screen*>(object))
        return new ScreenAccessible(screen);
    return nullptr;
}
} // namespace

Screen::Screen(QWidget* parent) : View(parent)
{
    setAutoFillBackground(false);
    // Also a screen that never presents one keeps keys from what its own panels and overlays cover.
    CoveredScreenInputGuard::ensure();
    static const bool factoryInstalled = (QAccessible::installFactory(screenAccessibleFactory), true);
    Q_UNUSED(factoryInstalled);
}

Screen::~Screen()
{
    showCovered();
    // A presented screen destroyed while it holds the keyboard (also on its way in or out) gives it back once
    // it has gone, as a dismissal does.
    // (isNull(): the presenter may be further along in its own destruction, no longer a Screen.)
    if (presenting_.isNull() || isWindow())
        return;
    QWidget* win = window();
    QWidget* focus = win->focusWidget();
    if (focus && focus != this && !isAncestorOf(focus))
        return;
    QMetaObject::invokeMethod(
        win,
        [win = QPointer<QWidget>(win), origin = focusOrigin_] {
            if (win)
                returnFocus(win, origin);
        },
        Qt::QueuedConnection);
}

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
    screen->focusOrigin_ = window()->focusWidget();
    // Until it has appeared, the clicks go to what is seen under it.
    screen->appearing_ = true;
    screen->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    screen->formerParent_ = screen->parentWidget();
    screen->setParent(context);
    screen->setGeometry(context->rect());
    screen->beginAppearance(true, animated);
    screen->show();
    screen->raise();
    QPointer<Screen> guard(screen);
    auto finish = [guard, animated, completion = std::move(completion)]() {
        if (!guard || !guard->appearing_)
            return;
        setAlpha(guard, 1.0);
        // Drawn at full strength (painted now, not at the next turn of the loop) before it takes any input.
        guard->repaint();
        guard->appearing_ = false;
        guard->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        guard->endAppearance(true, animated);
        // The keyboard belongs to the screen now on top, also when a click opened it (Escape closes it).
        if (!guard->closing_ && !guard->presented_ && !guard->isAncestorOf(guard->window()->focusWidget()))
            guard->setFocus(Qt::OtherFocusReason);
        // Drawn over the whole of what it covers, it hides that (a screen reader finds none of it shown).
        if (!guard->closing_ && guard->coversWhole())
            guard->hideCovered();
        if (completion)
            completion();
    };
    screen->animateEntrance(animated, finish);
}

void Screen::animateEntrance(bool animated, std::function<void()> done)
{
    if (!animated) {
        setAlpha(this, 1.0);
        done();
        return;
    }
    setAlpha(this, 0.0);
    QPointer<Screen> guard(this);
    UiClock::current().animate(
        kFadeSeconds, this, [guard](double t) { setAlpha(guard, t); }, std::move(done));
}

void Screen::animateExit(bool animated, std::function<void()> done)
{
    if (!animated) {
        done();
        return;
    }
    // No context: the exit ends (and its completions run) also when the screen is destroyed on the way.
    QPointer<Screen> guard(this);
    UiClock::current().animate(
        kFadeSeconds, nullptr, [guard](double t) { setAlpha(guard, 1.0 - t); }, std::move(done));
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
    returnFocusFrom(screen);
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
    screen->animateExit(animated, done);
}

bool Screen::coversWhole() const
{
    return presenting_ && parentWidget() && geometry() == parentWidget()->rect() &&
           backgroundColor().alpha() == 255 && layer().cornerRadius <= 0.0;
}

void Screen::hideCovered()
{
    if (!covered_ && parentWidget())
        covered_ = new CoveredContent(this);
}

void Screen::showCovered()
{
    delete covered_.data();
}

void Screen::returnFocusFrom(Screen* screen)
{
    // A focus set on a control the screen hid under it (by a timer, say) never reached it: the screen holds
    // the keyboard still.
    QWidget* focus = screen->window()->focusWidget();
    const bool elsewhere = focus && focus != screen && !screen->isAncestorOf(focus) && focus->isVisible();
    // What it covered is seen again as it goes (its exit shows it), and can take the focus back.
    screen->showCovered();
    if (!elsewhere)
        returnFocus(screen->window(), screen->focusOrigin_);
}

void Screen::returnFocus(QWidget* window, QWidget* origin)
{
    if (origin && origin->window() == window && origin->isEnabled() && takesInput(origin) &&
        isUncovered(origin)) {
        origin->setFocus(Qt::OtherFocusReason);
        return;
    }
    Screen* top = inputScreenOf(window);
    if (!top)
        return;
    const QList<QWidget*> chain = seenFocusChain(top);
    (chain.isEmpty() ? top : chain.constFirst())->setFocus(Qt::OtherFocusReason);
}

void Screen::markAsVeil(QWidget* view, QWidget* focusTarget)
{
    if (!view || view->property(kVeilProperty).toBool())
        return;
    view->setProperty(kVeilProperty, true);
    new VeilFocus(view, focusTarget);
}

bool Screen::isUnderVeil(const QWidget* widget)
{
    return veilOver(widget) != nullptr;
}

Screen* Screen::inputScreen(const QWidget* widget)
{
    // The outermost screen holding widget is where presentations go (present() puts them there).
    Screen* context = outermostScreen(widget);
    if (!context)
        return nullptr;
    Screen* top = topPresented(context, true);
    return top ? top : context;
}

bool Screen::takesInput(const QWidget* widget)
{
    if (!widget)
        return false;
    // The layer widget lies in: the presented screen on its way up, else the outermost screen.
    const Screen* layer = nullptr;
    const Screen* outermost = nullptr;
    for (const QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (auto* s = qobject_cast<const Screen*>(w)) {
            outermost = s;
            if (s->presenting_ && !layer)
                layer = s;
        }
    }
    if (!outermost)
        return true;
    return (layer ? layer : outermost) == inputScreen(widget);
}

bool Screen::isUncovered(const QWidget* widget)
{
    if (!widget || !widget->isVisible())
        return false;
    const QWidget* window = widget->window();
    QRegion bare(windowRect(widget));
    for (const QWidget* w = widget; w != window; w = w->parentWidget()) {
        if (alpha(w) < kSeenAlpha)
            return false;
        const QWidget* parent = w->parentWidget();
        // Siblings later in the stacking order lie over w.
        const QObjectList& siblings = parent->children();
        for (qsizetype i = siblings.indexOf(const_cast<QWidget*>(w)) + 1; i < siblings.size(); ++i) {
            auto* sibling = qobject_cast<const QWidget*>(siblings.at(i));
            if (sibling && hidesWhatIsUnder(sibling))
                bare -= windowRect(sibling);
        }
        if (bare.isEmpty())
            return false;
        if (auto* area = qobject_cast<const QAbstractScrollArea*>(parent->parentWidget());
            area && parent == area->viewport())
            return isUncovered(area);
        bare &= windowRect(parent);
    }
    return !bare.isEmpty();
}

bool Screen::focusNextPrevChild(bool next)
{
    Screen* top = inputScreen(this);
    if (!top)
        return View::focusNextPrevChild(next);
    moveFocusWithin(top, next);
    return true;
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
        // A screen under a veil is not closed by the default Escape: the work the veil shows goes on (a screen
        // that can stop its work says so in its own keyPressEvent).
        if (!isUnderVeil(this))
            escapePressed();
        event->accept();
        return;
    }
    View::keyPressEvent(event);
}

} // namespace platform::ui
