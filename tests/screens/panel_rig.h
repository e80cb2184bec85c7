#pragma once

#include "controls/ov_custom_effect_view.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/screen.h"
#include "platform/ui/ui_clock.h"
#include "screens/main_screen_panels.h"
#include "tests/engine/engine_rig.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include <memory>

namespace panels_test {

// The main screen's panels over the whole engine with fake edges (the offline device and the scripted
// session) in a fresh home: a host screen with the views the panels need, as the main screen lays them out.
struct PanelRig
{
    PanelRig();
    ~PanelRig();

    // Makes the editor and the panels and runs their view-load steps (again after remake()).
    void make();
    // A restart of the app's screen: new editor and panels over the same store.
    void remake();
    platform::ui::AlertController* lastAlert() const;

    engine_test::Rig rig;
    platform::ui::ManualUiClock clock;
    platform::ui::ScopedUiClock scoped{clock};
    platform::ui::Screen host;
    QWidget* eqView = nullptr;
    QWidget* spacesView = nullptr;
    QWidget* hint = nullptr;
    QWidget* closeBackground = nullptr;
    QPushButton* toggleEQButton = nullptr;
    QPushButton* toggleSpacesButton = nullptr;
    QCheckBox* spacesSwitch = nullptr;
    QCheckBox* recModeSwitch = nullptr;
    QCheckBox* voiceSwitch = nullptr;
    QPushButton* inputButton = nullptr;
    QLabel* inputLabel = nullptr;
    OVBasePackage::OVCustomEffectView* editor = nullptr;
    std::unique_ptr<Aurivander::MainScreenPanels> panels;
};

} // namespace panels_test
