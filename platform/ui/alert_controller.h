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
// Presented as everything over a screen is: once open it has the keyboard (its default button, else its
// first control), Tab cycles inside it, and once closed the keyboard goes back to what had it when it opened,
// or to the first control a person sees. It stays centred over its window when the window is resized or
// moved. A prompt (an alert with a text field) belongs to the screen that opened it: it closes, with no
// action chosen, when that screen goes.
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

    // An alert comes in over this time once presented; keys typed meanwhile (meant for what was there before)
    // go nowhere.
    static constexpr double kEntranceSeconds = 0.15;
    bool isAppearing() const { return appearing_; }

protected:
    void reject() override; // Escape: the cancel action, or the only harmless one
    bool eventFilter(QObject* watched, QEvent* event) override;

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
    // Closes the alert: its handler (may be empty) runs once it is hidden, then the keyboard goes back.
    void closeWith(const std::function<void()>& handler);
    // Centres the alert over its window.
    void placeOverWindow();

    bool answered_ = false;
    bool appearing_ = false;
    QPointer<QObject> entranceGuard_; // holds the keys while the alert comes in
    QPointer<QWidget> owner_;       // the screen (or widget) it was presented over
    QPointer<QWidget> focusOrigin_; // had the keyboard in the owner's window when it opened
};

} // namespace platform::ui
