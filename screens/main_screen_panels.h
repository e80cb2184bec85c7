#pragma once

#include "screens/equaliser_panel.h"
#include "screens/spaces_page_view_controller.h"
#include "screens/spaces_panel.h"

#include <QObject>
#include <QPointer>

class QAbstractButton;
class QWidget;

namespace OVBasePackage {
class OVCustomEffectView;
}
namespace platform::ui {
class Screen;
}

namespace Aurivander {

class OVAudioEngine;
class SpacesPageViewController;

// The two panels of the main screen — the equaliser and the spaces — and which of them is shown: never both;
// showing one hides the other first, and the backdrop behind them closes the spaces panel before the
// equaliser. The main screen makes it while its view loads, hands it its views, and forwards its appearance.
// Main thread.
class MainScreenPanels : public QObject
{
    Q_OBJECT
public:
    struct Outlets
    {
        QWidget* eqView = nullptr;
        OVBasePackage::OVCustomEffectView* customEQView = nullptr;
        QWidget* spacesView = nullptr;
        QAbstractButton* toggleEQButton = nullptr;
        QAbstractButton* toggleSpacesButton = nullptr;
        QWidget* closeBackground = nullptr; // a click on it closes the panel shown
        SpacesPanel::Outlets spaces;
    };

    MainScreenPanels(platform::ui::Screen& host, OVAudioEngine& engine, const Outlets& outlets,
                     QObject* parent = nullptr);

    EqualiserPanel equaliser;
    SpacesPanel spaces;
    // The page controller inside spacesView (made by setUp()).
    SpacesPageViewController* spacePages() const { return pages_; }

    // The view-load steps of both panels: both hidden, the bands made from the store and pushed into the
    // editor, the spaces' switch and hint, and the space pages embedded in spacesView.
    void setUp();
    // The main screen appeared again: the page in view reports itself.
    void hostDidAppear();

    bool isEQVisible() const { return eqVisible_; }
    bool isSpacesVisible() const { return spacesVisible_; }
    // Each runs its observer, also when the value does not change.
    void setEQVisible(bool visible);
    void setSpacesVisible(bool visible);
    void toggleEqualizerPanel();
    void toggleSpacesPanel();
    void closePanels();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The keyboard follows a panel: into it as it opens, back to its toggle as it closes (when it was
    // inside).
    static bool holdsFocus(const QWidget* panel);
    static void moveFocus(QWidget* panel, QWidget* inside, QAbstractButton* toggle, bool shown,
                          bool hadFocus);

    platform::ui::Screen& host_;
    Outlets outlets_;
    QPointer<SpacesPageViewController> pages_;
    bool eqVisible_ = false;
    bool spacesVisible_ = false;
};

} // namespace Aurivander
