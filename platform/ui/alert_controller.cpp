#include "platform/ui/alert_controller.h"

#include "platform/core/text_excerpt.h"
#include "platform/ui/elided_label.h"
#include "platform/ui/screen.h"
#include "platform/ui/ui_clock.h"
#include "platform/ui/view.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace platform::ui {

namespace {
QList<QPointer<AlertController>>& registry()
{
    static QList<QPointer<AlertController>> alerts;
    return alerts;
}

// Drops the keys meant for an alert's window while it comes in. Application-wide: a key reaches whichever
// child of the alert has the focus.
class EntranceKeyGuard : public QObject
{
public:
    explicit EntranceKeyGuard(QWidget* alert) : QObject(alert), alert_(alert) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        return widget && widget->window() == alert_;
    }

private:
    QWidget* alert_;
};
} // namespace

AlertController::AlertController(const QString& title, const QString& message, Style style)
    : title_(textExcerpt(title, kMaxTitleCharacters)), message_(textExcerpt(message, kMaxMessageCharacters)),
      style_(style)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title_);
    setAccessibleName(title_);
    setAccessibleDescription(message_);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->setSpacing(8);
    if (!title_.isEmpty()) {
        // Titles and messages carry names typed by the user or read from files: plain text, wrapped anywhere
        // a word is wider than the alert, and shortened with "…" past a few lines.
        auto* titleLabel = new ElidedLabel(this);
        titleLabel->setText(title_);
        QFont font = titleLabel->font();
        font.setBold(true);
        font.setPixelSize(17);
        titleLabel->setFont(font);
        titleLabel->setAlignment(Qt::AlignCenter);
        titleLabel->setMaxLines(4);
        layout->addWidget(titleLabel);
    }
    if (!message_.isEmpty()) {
        auto* messageLabel = new ElidedLabel(this);
        messageLabel->setText(message_);
        messageLabel->setAlignment(Qt::AlignCenter);
        messageLabel->setMaxLines(12);
        layout->addWidget(messageLabel);
    }
    fieldsLayout_ = new QVBoxLayout();
    layout->addLayout(fieldsLayout_);
    buttonsLayout_ = new QVBoxLayout();
    buttonsLayout_->setSpacing(4);
    layout->addLayout(buttonsLayout_);
    setMinimumWidth(kMinWidth);
    setMaximumWidth(kMaxWidth);
}

void AlertController::addAction(const QString& title, ActionStyle style, std::function<void()> handler)
{
    auto* button = new Button(title, this);
    actions_.push_back(Action{title, style, std::move(handler), button});
    button->setAccessibleName(title);
    button->setMinimumHeight(40);
    QFont font = button->font();
    font.setPixelSize(17);
    font.setBold(style == ActionStyle::Cancel);
    button->setFont(font);
    button->setTitleColor(style == ActionStyle::Destructive ? QColor(255, 59, 48) : QColor(10, 132, 255));
    connect(button, &QPushButton::clicked, this, [this, title]() { answer(title); });
    buttonsLayout_->addWidget(button);
}

QLineEdit* AlertController::addTextField(const std::function<void(QLineEdit*)>& configure)
{
    auto* field = new QLineEdit(this);
    field->setAccessibleName(tr("Text field"));
    if (configure)
        configure(field);
    if (!field->placeholderText().isEmpty())
        field->setAccessibleName(field->placeholderText());
    // The field's icon buttons carry no name of their own: each is named after its action, the clear button
    // (Qt's action of that object name) as what it does.
    for (QToolButton* icon : field->findChildren<QToolButton*>()) {
        const QAction* action = icon->defaultAction();
        if (!icon->accessibleName().isEmpty() || !action)
            continue;
        icon->setAccessibleName(action->objectName() == QLatin1String("_q_qlineeditclearaction") ||
                                        action->text().isEmpty()
                                    ? tr("Clear text")
                                    : action->text());
    }
    fields_.append(field);
    fieldsLayout_->addWidget(field);
    return field;
}

QStringList AlertController::actionTitles() const
{
    QStringList titles;
    for (const auto& a : actions_)
        titles.append(a.title);
    return titles;
}

AlertController::ActionStyle AlertController::actionStyle(const QString& title) const
{
    for (const auto& a : actions_) {
        if (a.title == title)
            return a.style;
    }
    return ActionStyle::Default;
}

bool AlertController::answer(const QString& title)
{
    if (answered_)
        return false;
    for (const auto& a : actions_) {
        if (a.title != title)
            continue;
        answered_ = true;
        // The handler runs after the alert has closed; it may read the text fields, which live until the
        // deferred delete.
        closeWith(a.handler);
        return true;
    }
    return false;
}

void AlertController::withdraw()
{
    if (answered_)
        return;
    answered_ = true;
    closeWith({});
}

void AlertController::closeWith(const std::function<void()>& handler)
{
    const std::function<void()> then = handler; // the action may go with the alert
    hide();
    registry().removeAll(this);
    if (then)
        then();
    // The keyboard goes back to the window under it, unless what the handler did opened another alert.
    QWidget* window = owner_ ? owner_->window() : parentWidget() ? parentWidget()->window() : nullptr;
    if (window && openAlerts().isEmpty()) {
        // The window is the active one again at once: what the handler or a person does next finds the
        // keyboard there (the platform's own activation may come a little later).
        window->activateWindow();
        if (!QApplication::activeWindow() || QApplication::activeWindow() == this)
            QApplication::setActiveWindow(window);
        // Where the handler put the keyboard, or where it was, if a person reaches it there; else back.
        const QWidget* focus = window->focusWidget();
        if (!focus || !focus->isEnabled() || !Screen::takesInput(focus) || !Screen::isUncovered(focus))
            Screen::returnFocus(window, focusOrigin_);
    }
    QDialog::close();
}

bool AlertController::eventFilter(QObject* watched, QEvent* event)
{
    if (answered_)
        return false;
    // (A window minimised hides its screens too, spontaneously: that takes nothing away.)
    if (watched == owner_ && !fields_.isEmpty() && !event->spontaneous() &&
        (event->type() == QEvent::Hide || event->type() == QEvent::Close)) {
        // A prompt goes with the screen that asked: nothing is left to answer it.
        withdraw();
        return false;
    }
    if (isVisible() && parentWidget() && watched == parentWidget()->window() &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        placeOverWindow();
    return false;
}

void AlertController::placeOverWindow()
{
    const QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
    if (!window)
        return;
    const QRect over = window->frameGeometry();
    QRect at = frameGeometry();
    at.moveCenter(over.center());
    move(at.topLeft());
}

void AlertController::reject()
{
    for (const auto& a : actions_) {
        if (a.style == ActionStyle::Cancel) {
            answer(a.title);
            return;
        }
    }
    // A lone "Close" or "OK" is what Escape means; a lone destructive action is never chosen by a key.
    if (actions_.size() == 1 && actions_.front().style != ActionStyle::Destructive) {
        answer(actions_.front().title);
        return;
    }
    if (actions_.empty())
        QDialog::reject();
}

void AlertController::presentOver(QWidget* parent)
{
    if (parent) {
        owner_ = parent;
        focusOrigin_ = parent->window()->focusWidget();
        setParent(parent->window(), Qt::Dialog);
        parent->window()->installEventFilter(this);
        if (parent != parent->window())
            parent->installEventFilter(this);
        // A prompt whose screen is destroyed outright goes too.
        connect(parent, &QObject::destroyed, this, [this] {
            if (!fields_.isEmpty())
                withdraw();
        });
    }
    registry().append(this);
    // Enter presses the default button, and a focused button that is "auto default": no destructive action
    // is either; where one is offered, Cancel is the default and has the focus.
    const auto cancel = std::find_if(actions_.begin(), actions_.end(),
                                     [](const Action& a) { return a.style == ActionStyle::Cancel; });
    bool destructive = false;
    for (const auto& a : actions_) {
        if (a.style == ActionStyle::Destructive) {
            destructive = true;
            a.button->setAutoDefault(false);
            a.button->setDefault(false);
        }
    }
    const bool cancelFirst = destructive && cancel != actions_.end();
    if (cancelFirst)
        cancel->button->setDefault(true);
    open();
    // The keyboard is the alert's from the start, wherever it was (a desktop without a window manager does
    // not move it to a new window by itself).
    raise();
    activateWindow();
    if (cancelFirst) {
        cancel->button->setFocus(Qt::OtherFocusReason);
    } else if (!isAncestorOf(focusWidget())) {
        QWidget* first = !fields_.isEmpty() ? static_cast<QWidget*>(fields_.constFirst())
                         : !actions_.empty() ? static_cast<QWidget*>(actions_.front().button)
                                             : nullptr;
        if (first)
            first->setFocus(Qt::OtherFocusReason);
    }
    // It comes in: the keys typed meanwhile were meant for what was there before it.
    appearing_ = true;
    entranceGuard_ = new EntranceKeyGuard(this);
    setWindowOpacity(0.0);
    QPointer<AlertController> self(this);
    UiClock::current().animate(
        kEntranceSeconds, this,
        [self](double t) {
            if (self)
                self->setWindowOpacity(t);
        },
        [self] {
            if (!self)
                return;
            self->setWindowOpacity(1.0);
            self->appearing_ = false;
            delete self->entranceGuard_.data();
        });
    // A screen reader announces the alert as it appears, title and message.
    QAccessibleEvent announce(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&announce);
}

QList<AlertController*> AlertController::openAlerts()
{
    QList<AlertController*> out;
    for (const auto& a : registry()) {
        if (a && a->isVisible())
            out.append(a);
    }
    return out;
}

} // namespace platform::ui
