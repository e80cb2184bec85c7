#pragma once

#include "platform/ui/view.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace platform::ui {

class AlertController;
class NavigationScreen;
class Screen;

// A segue: the link from one screen to the next, performed by identifier.
struct Segue
{
    enum class Kind {
        Present, // shown over the current context with a cross-dissolve
        Push,    // pushed on the source's navigation screen
        Embed,   // placed inside a container view of the source, filling it
        Replace, // becomes the window's root screen (a storyboard change)
    };
    QString identifier;
    Kind kind = Kind::Present;
    Screen* source = nullptr;
    Screen* destination = nullptr;
    QObject* sender = nullptr;
};

// The base of every screen (the platform's view controller). Ownership: a screen belongs to whoever made it
// (its Qt parent); presenting or pushing reparents it into the presenter's widget tree for as long as it is
// shown and gives it back to its former parent afterwards. Main thread only.
//
// Input goes only to the top-most screen a person sees (inputScreen()): the screens it covers take no mouse,
// keyboard or focus, and Tab cycles within it. A presented screen takes input once it has appeared (until
// then the clicks go to what is seen under it, and keys go nowhere); it then has the keyboard focus, so
// Escape closes it however it was opened, and closing it gives the focus back to what had it when it was
// presented. Within the input screen, Tab reaches only the controls a person sees (isUncovered()), and a key
// typed at a focused control that became covered, hidden or shrank to nothing is dropped. A screen reader is
// told the same: what covers a screen's children takes them out of its accessible children. Alerts and veils
// (markAsVeil) follow the same rule: keys during their entrance go nowhere, they hold the keyboard while up,
// and returnFocus() gives it back when they go. A presented screen drawn opaque over the whole of what it is
// presented over hides what it covers once it has appeared, and shows it again as its exit begins, so that a
// screen reader finds nothing of it shown in between; a partial cover (a card or panel over a dimmed
// backdrop) leaves what it lies over as it is.
class Screen : public View
{
    Q_OBJECT
public:
    explicit Screen(QWidget* parent = nullptr);
    ~Screen() override;

    // Runs viewDidLoad() once, the first time the screen is about to be shown.
    void loadViewIfNeeded();
    bool isViewLoaded() const { return loaded_; }

    // Presents screen over this one's context with a cross-dissolve (0.3 s when animated). The completion
    // runs once the presented screen has appeared. Presenting while another is presented does nothing.
    void present(Screen* screen, bool animated, std::function<void()> completion = {});
    // Dismisses the screen this one presents or, when it presents none, this screen itself. The completion
    // runs after the dismissed screen has disappeared and left the hierarchy. From the moment the dismissal
    // starts, the dismissed screen takes no more input (a second click of a double-click on a button that
    // closes it reaches nothing); dismissing it again while it fades out starts nothing new, and that
    // completion runs with the first one.
    void dismiss(bool animated, std::function<void()> completion = {});
    // Whether a dismissal of this screen has started and not yet ended.
    bool isClosing() const { return closing_ != nullptr; }
    // Whether this screen is presented and still fading in (it takes no input yet).
    bool isAppearing() const { return appearing_; }

    // The screen that takes input in widget's window: the top-most presented screen that has appeared and is
    // not closing, else the outermost screen; null when widget lies in no screen.
    static Screen* inputScreen(const QWidget* widget);
    // Whether input may reach widget: it lies in the input screen of its window (or in no screen at all).
    static bool takesInput(const QWidget* widget);
    // Whether a person sees widget on its screen: it and its ancestors are shown and not faded out, some of
    // it lies inside every ancestor (the content of a scroll area counts as seen when the area is: it scrolls
    // to what takes the focus), and what covers it (a panel, a sheet, a veil, an overlay: anything stacked
    // above it that is seen and takes clicks) leaves some of it bare. A screen that is closing covers
    // nothing.
    static bool isUncovered(const QWidget* widget);
    Screen* presentedScreen() const { return presented_; }
    Screen* presentingScreen() const { return presenting_; }

    // Opens an alert or action sheet over this screen's window without blocking (QDialog::open()).
    void presentAlert(AlertController* alert);

    // The navigation screen this screen is shown in, if any.
    NavigationScreen* navigationScreen() const;

    // Segues known to this screen: destination makes (or returns) the screen to show. For Embed, container
    // names the child widget that receives the destination.
    void addSegue(const QString& identifier, Segue::Kind kind, std::function<Screen*()> destination,
                  QWidget* container = nullptr);
    // Runs prepare() and then shows the destination. Returns false for an unknown identifier.
    bool performSegue(const QString& identifier, QObject* sender = nullptr);

    const QString& title() const { return title_; }
    void setTitle(const QString& title);

    // Called as the screen appears or disappears; the default does nothing.
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}

    // Escape pressed inside this screen while it is the top-most presented one: the default dismisses it.
    // Not called while a veil (markAsVeil) lies over the screen.
    virtual void escapePressed();

    // Escape typed while a veil (markAsVeil) this screen shows lies over it, at the veil or at anything under
    // it: a screen whose running work can be stopped stops it here. The default does nothing: the work goes
    // on. Either way the key reaches nothing under the veil.
    virtual void escapeUnderVeil() {}

    // Marks view, drawn over a screen's content while work runs (the dimmed veil under a progress ring), as a
    // cover: from the moment it is shown it covers (also while it fades in), no key reaches what lies under
    // it (Escape only calls escapeUnderVeil() of the screen that shows it), and the keyboard is held on
    // focusTarget (the veil itself when null) until it is hidden, when the keyboard goes back to what had it.
    static void markAsVeil(QWidget* view, QWidget* focusTarget = nullptr);
    // Whether a veil marked so is shown over widget: over its own content, or over the part of an ancestor
    // that holds it (what is stacked above the veil, such as its progress box, is not under it).
    static bool isUnderVeil(const QWidget* widget);

    // Gives the keyboard to origin when a person can reach it there (enabled, on the screen on top, seen),
    // else to the first control a person sees on the screen now on top of window (the screen itself when it
    // has none). Used when anything that held the keyboard goes: a screen, an alert, a veil.
    static void returnFocus(QWidget* window, QWidget* origin);

    // Appearance notifications for a screen that a container shows (navigation, window, embedding).
    void beginAppearance(bool appearing, bool animated);
    void endAppearance(bool appearing, bool animated);

signals:
    void titleChanged(const QString& title);

protected:
    // Called before a segue shows its destination; the default does nothing.
    virtual void prepare(Segue& /*segue*/) {}

    // How the screen comes in once presented, and goes once dismissed: the default cross-dissolves (over 0.3 s
    // when animated). done runs once it is fully drawn (or gone). Until the entrance is done the screen takes
    // no input (keys typed meanwhile go nowhere); from the start of the exit it takes none either.
    virtual void animateEntrance(bool animated, std::function<void()> done);
    virtual void animateExit(bool animated, std::function<void()> done);

    void resizeEvent(QResizeEvent* event) override;
    // A presented screen closes with Escape wherever the focus is inside it.
    void keyPressEvent(QKeyEvent* event) override;
    // Tab and Shift+Tab move among the input screen's controls only, round and round.
    bool focusNextPrevChild(bool next) override;

private:
    struct SegueEntry
    {
        Segue::Kind kind;
        std::function<Screen*()> destination;
        QPointer<QWidget> container;
    };
    void finishDismiss(Screen* screen, bool animated, std::function<void()> completion);
    // Whether this screen, presented, hides all of what lies under it: its background is opaque and square.
    bool coversWhole() const;
    // Hides, and shows again, what this presented screen covers whole (see coversWhole()).
    void hideCovered();
    void showCovered();
    // What screen hid under it is shown again, and the keyboard goes back to what had it when screen was
    // presented, or to what is now on top.
    static void returnFocusFrom(Screen* screen);

    bool loaded_ = false;
    // While a dismissal runs: what is waiting for its end (owned by the running dismissal too, so it runs
    // even when the screen is destroyed on the way).
    std::shared_ptr<std::vector<std::function<void()>>> closing_;
    QPointer<QObject> closingInputGuard_;
    bool appearing_ = false;
    QPointer<QWidget> focusOrigin_; // had the keyboard focus when this screen was presented
    QPointer<QObject> covered_;     // what this presented screen hid under it while it is up
    QString title_;
    QPointer<Screen> presented_;
    QPointer<Screen> presenting_;
    QPointer<QWidget> formerParent_;
    std::map<QString, SegueEntry> segues_;
};

} // namespace platform::ui
