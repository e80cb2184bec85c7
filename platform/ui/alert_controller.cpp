#include "platform/ui/alert_controller.h"

#include "platform/core/text_excerpt.h"
#include "platform/ui/elided_label.h"
#include "platform/ui/view.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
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
        std::function<void()> handler = a.handler;
        hide();
        registry().removeAll(this);
        if (handler)
            handler();
        close();
        return true;
    }
    return false;
}

void AlertController::withdraw()
{
    if (answered_)
        return;
    answered_ = true;
    hide();
    registry().removeAll(this);
    close();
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
    if (parent)
        setParent(parent->window(), Qt::Dialog);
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
    if (cancelFirst)
        cancel->button->setFocus(Qt::OtherFocusReason);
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
