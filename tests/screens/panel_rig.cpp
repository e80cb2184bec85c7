/*
 * Builds the main screen's panels over a test engine rig. The constructor resets the process-wide
 * spaces, places plain widgets on the host where the panels look for them, and calls make().
 * make() pins a custom effect editor inside the EQ view, gathers the widgets into the panels'
 * outlets and runs setUp(). remake() drops the panels, the editor and the spaces view's direct
 * children, then calls make() again. The destructor closes open alerts and any presented screen
 * before dropping the panels and resetting storyboard registrations.
 */
#include "panel_rig.h"

#include "engine/space.h"
#include "platform/ui/storyboard.h"

#include <QVBoxLayout>

namespace panels_test {

using Aurivander::MainScreenPanels;

PanelRig::PanelRig()
{
    // Spaces live for the process: every test starts from the presets as made.
    auto& manager = Aurivander::SpaceManager::shared();
    manager.spacesActivated = false;
    for (auto& space : manager.spaces) {
        space->strength = 3;
        space->applyStrength();
    }
    host.resize(390, 844);
    host.setBackgroundColor(QColor(20, 20, 24));
    closeBackground = new QWidget(&host);
    closeBackground->setGeometry(host.rect());
    eqView = new QWidget(&host);
    eqView->setGeometry(0, 300, 390, 470);
    spacesView = new QWidget(&host);
    spacesView->setGeometry(0, 420, 390, 300);
    hint = new QLabel(QStringLiteral("Spaces are off"), &host);
    toggleEQButton = new QPushButton(&host);
    toggleSpacesButton = new QPushButton(&host);
    spacesSwitch = new QCheckBox(&host);
    recModeSwitch = new QCheckBox(&host);
    voiceSwitch = new QCheckBox(&host);
    inputButton = new QPushButton(&host);
    inputLabel = new QLabel(&host);
    make();
    host.show();
}

PanelRig::~PanelRig()
{
    for (auto* alert : platform::ui::AlertController::openAlerts())
        alert->close();
    if (host.presentedScreen())
        host.dismiss(false);
    panels.reset();
    platform::ui::Storyboard::reset();
}

void PanelRig::make()
{
    editor = new OVBasePackage::OVCustomEffectView(eqView);
    // A widget keeps only one layout, so the layout left by an earlier make() is deleted before
    // the new one is set.
    delete eqView->layout();
    auto* pin = new QVBoxLayout(eqView);
    pin->setContentsMargins(0, 0, 0, 0);
    pin->addWidget(editor);
    MainScreenPanels::Outlets outlets;
    outlets.eqView = eqView;
    outlets.customEQView = editor;
    outlets.spacesView = spacesView;
    outlets.toggleEQButton = toggleEQButton;
    outlets.toggleSpacesButton = toggleSpacesButton;
    outlets.closeBackground = closeBackground;
    outlets.spaces = {hint, spacesSwitch, recModeSwitch, voiceSwitch, inputButton, inputLabel};
    panels = std::make_unique<MainScreenPanels>(host, *rig.engine, outlets);
    panels->setUp();
}

void PanelRig::remake()
{
    // The panels go first because their outlets point at the editor deleted on the next line.
    panels.reset();
    delete editor;
    for (QWidget* child : spacesView->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        delete child;
    make();
}

platform::ui::AlertController* PanelRig::lastAlert() const
{
    const auto open = platform::ui::AlertController::openAlerts();
    // Returns the most recently opened alert, or nullptr when no alert is open.
    return open.isEmpty() ? nullptr : open.last();
}

} // namespace panels_test
