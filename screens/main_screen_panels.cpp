/*
 * Runs the main screen's two overlay panels, the equaliser and the spaces pages, over one shared
 * close background. The toggle slots close the other panel before flipping their own, so at most
 * one panel is shown through them. setEQVisible and setSpacesVisible set the toggle text,
 * background, panel visibility, mouse transparency and keyboard focus together. setUp must run
 * once the outlets are in place: it hides both panels, builds the equaliser and spaces parts and
 * embeds the page controller. Through an event filter, Escape on the host and a click on the
 * background both close the panel shown.
 */
#include "screens/main_screen_panels.h"

#include "controls/ov_custom_effect_view.h"
#include "platform/core/console.h"
#include "platform/ui/screen.h"
#include "platform/ui/text.h"
#include "screens/spaces_page_view_controller.h"

#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace Aurivander {

using platform::ui::appText;

// customEQView is dereferenced here; every other outlet may be null and is checked before use.
MainScreenPanels::MainScreenPanels(platform::ui::Screen& host, OVAudioEngine& engine, const Outlets& outlets,
                                   QObject* parent)
    : QObject(parent), equaliser(host, engine, *outlets.customEQView, this),
      spaces(host, engine, outlets.spaces, this), host_(host), outlets_(outlets)
{
    // The equaliser's own close request acts only while its panel is shown.
    equaliser.closeRequested = [this] {
        if (eqVisible_)
            setEQVisible(false);
    };
    if (outlets_.toggleEQButton)
        connect(outlets_.toggleEQButton, &QAbstractButton::clicked, this,
                &MainScreenPanels::toggleEqualizerPanel);
    if (outlets_.toggleSpacesButton)
        connect(outlets_.toggleSpacesButton, &QAbstractButton::clicked, this,
                &MainScreenPanels::toggleSpacesPanel);
    if (outlets_.closeBackground)
        outlets_.closeBackground->installEventFilter(this);
    host_.installEventFilter(this); // Escape that nothing inside took closes the panel shown
}

bool MainScreenPanels::holdsFocus(const QWidget* panel)
{
    // True when the window's focus widget is inside the panel; a null panel never holds focus.
    return panel && panel->isAncestorOf(panel->window()->focusWidget());
}

void MainScreenPanels::moveFocus(QWidget* panel, QWidget* inside, QAbstractButton* toggle, bool shown,
                                 bool hadFocus)
{
    if (!panel)
        return;
    if (shown) {
        // A panel opened by a click or a key has the keyboard: Escape closes it, Tab reaches its controls.
        if (!holdsFocus(panel))
            (inside ? inside : panel)->setFocus(Qt::OtherFocusReason);
    } else if (hadFocus && toggle && toggle->isVisible()) {
        toggle->setFocus(Qt::OtherFocusReason); // back to the toggle that opens it
    }
}

void MainScreenPanels::setUp()
{
    // Both panels start hidden, which also sets the toggle texts and hides the background.
    setEQVisible(false);
    setSpacesVisible(false);
    equaliser.createEQFilterSet();
    spaces.setUp();
    equaliser.wireEditor();
    // pages_ keeps a second call to setUp from embedding the page controller again.
    if (outlets_.spacesView && !pages_) {
        // What the "spacesEmbed" segue does: the page controller fills spacesView.
        pages_ = new SpacesPageViewController(outlets_.spacesView);
        // A margin-free layout is added only when spacesView has none.
        if (!outlets_.spacesView->layout()) {
            auto* pin = new QVBoxLayout(outlets_.spacesView);
            pin->setContentsMargins(0, 0, 0, 0);
        }
        outlets_.spacesView->layout()->addWidget(pages_);
        spaces.embed(*pages_);
        // The show is wrapped in begin and end appearance calls so the page controller sees itself
        // appear.
        pages_->beginAppearance(true, false);
        pages_->show();
        pages_->endAppearance(true, false);
    }
}

void MainScreenPanels::hostDidAppear()
{
    if (pages_)
        pages_->viewDidAppear(false);
}

void MainScreenPanels::setEQVisible(bool visible)
{
    // Read before hiding, since a hidden panel can no longer hold focus.
    const bool hadFocus = holdsFocus(outlets_.eqView);
    eqVisible_ = visible;
    if (outlets_.toggleEQButton)
        outlets_.toggleEQButton->setText(visible ? appText(QStringLiteral("Hide Equalizer"))
                                                 : appText(QStringLiteral("Show Equalizer")));
    // Both panels share this background, so it follows whichever panel was set last.
    if (outlets_.closeBackground)
        outlets_.closeBackground->setHidden(!visible);
    if (outlets_.eqView) {
        outlets_.eqView->setHidden(!visible);
        // A hidden panel lets mouse events through; a shown one is raised above its siblings.
        outlets_.eqView->setAttribute(Qt::WA_TransparentForMouseEvents, !visible);
        if (visible)
            outlets_.eqView->raise();
    }
    moveFocus(outlets_.eqView, outlets_.customEQView, outlets_.toggleEQButton, visible, hadFocus);
}

void MainScreenPanels::setSpacesVisible(bool visible)
{
    // True only on going from hidden to shown.
    const bool reappears = visible && !spacesVisible_;
    const bool hadFocus = holdsFocus(outlets_.spacesView);
    spacesVisible_ = visible;
    if (outlets_.toggleSpacesButton)
        outlets_.toggleSpacesButton->setText(visible ? appText(QStringLiteral("Hide Spaces"))
                                                     : appText(QStringLiteral("Show Spaces")));
    if (outlets_.closeBackground)
        outlets_.closeBackground->setHidden(!visible);
    if (outlets_.spacesView) {
        outlets_.spacesView->setHidden(!visible);
        outlets_.spacesView->setAttribute(Qt::WA_TransparentForMouseEvents, !visible);
        if (visible)
            outlets_.spacesView->raise();
    }
    moveFocus(outlets_.spacesView, pages_.data(), outlets_.toggleSpacesButton, visible, hadFocus);
    // The panel comes back with the page the user left: that page, not the first, is the one reported.
    if (reappears && pages_)
        pages_->viewDidAppear(false);
}

void MainScreenPanels::toggleEqualizerPanel()
{
    if (spacesVisible_)
        setSpacesVisible(false);
    setEQVisible(!eqVisible_);
}

void MainScreenPanels::toggleSpacesPanel()
{
    if (eqVisible_)
        setEQVisible(false);
    setSpacesVisible(!spacesVisible_);
}

void MainScreenPanels::closePanels()
{
    // Spaces is checked first; one call closes at most one panel.
    if (spacesVisible_)
        setSpacesVisible(false);
    else if (eqVisible_)
        setEQVisible(false);
    platform::Console::print(QStringLiteral("Closing now"));
}

bool MainScreenPanels::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &host_ && event->type() == QEvent::KeyPress && (eqVisible_ || spacesVisible_)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only a bare Escape while a panel is shown, and it is consumed.
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            closePanels();
            return true;
        }
    }
    if (watched == outlets_.closeBackground) {
        // The press is swallowed so nothing under the background sees it; the release then closes
        // the panel.
        if (event->type() == QEvent::MouseButtonPress)
            return true;
        if (event->type() == QEvent::MouseButtonRelease) {
            closePanels();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace Aurivander
