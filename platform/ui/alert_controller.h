#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class QLineEdit;
class QVBoxLayout;
class QLabel;
class QPushButton;

namespace platform::ui {

// An alert or action sheet. It opens without blocking (QDialog::open()), closes when any action is chosen
// and then runs that action's handler; it deletes itself once closed. Keys as on a desktop: Escape chooses
// the Cancel action, or the only action when there is just one that destroys nothing; Enter never chooses a
// destructive action: where there is one, the Cancel action is the default button and has the focus.
// Main thread only.
class AlertController : public QDialog
{
    Q_OBJECT
public:
    // An alert is as wide as its content asks, within these bounds (a phone's alert is 270 points wide).
    static constexpr int kMinWidth = 270;
    static constexpr int kMaxWidth = 340;
    // Longer titles and messages (a server's error text of megabytes) are cut to their start, with "…",
    // before anything is built from them: no more than the alert's lines can show is ever laid out, read
    // by a screen reader or kept. title() and message() give the cut texts.
    static constexpr qsizetype kMaxTitleCharacters = 300;
    static constexpr qsizetype kMaxMessageCharacters = 1200;

    enum class Style {
        Alert,
        ActionSheet,
    };
    enum class ActionStyle {
        Default,
        Cancel,
        Destructive,
    };

    AlertController(const QString& title, const QString& message, Style style = Style::Alert);

    void addAction(const QString& title, ActionStyle style = ActionStyle::Default,
                   std::function<void()> handler = {});
    // Adds a text field; configure (may be empty) sets its placeholder, text, echo mode…
    QLineEdit* addTextField(const std::function<void(QLineEdit*)>& configure = {});
    QList<QLineEdit*> textFields() const { return fields_; }

    QString title() const { return title_; }
    QString message() const { return message_; }
    Style style() const { return style_; }
    QStringList actionTitles() const;
    ActionStyle actionStyle(const QString& title) const;

    // Chooses the action titled title, as a tap on it does. Returns false when there is none.
    bool answer(const QString& title);
    // Closes the alert without choosing any action (what it says is no longer so); no handler runs.
    void withdraw();

    // Opens over parent's window (non-blocking).
    void presentOver(QWidget* parent);

    // Alerts that are open now, oldest first (for tests and for dismissing on navigation).
    static QList<AlertController*> openAlerts();

protected:
    void reject() override; // Escape: the cancel action, or the only harmless one

private:
    struct Action
    {
        QString title;
        ActionStyle style;
        std::function<void()> handler;
        QPushButton* button = nullptr;
    };
    QString title_;
    QString message_;
    Style style_;
    std::vector<Action> actions_;
    QList<QLineEdit*> fields_;
    QVBoxLayout* fieldsLayout_ = nullptr;
    QVBoxLayout* buttonsLayout_ = nullptr;
    bool answered_ = false;
};

} // namespace platform::ui
