#pragma once

#include "engine/space.h"
#include "platform/audio/audio_session.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QAbstractButton;
class QLabel;
class QWidget;

namespace platform::ui {
class Screen;
}

namespace Aurivander {

class OVAudioEngine;
class SpacesPageViewController;

// The main screen's spaces panel and switches: which space the engine plays (the chosen one while spaces are
// on, none while off), the hint shown over the first page while spaces are off, the recording-mode and voice
// switches, and the choice of the input. The switches are any checkable buttons; the engine follows their
// state, whichever way it was changed. Main thread.
class SpacesPanel : public QObject
{
    Q_OBJECT
public:
    static constexpr double kHintFadeSeconds = 0.3;

    struct Outlets
    {
        QWidget* spacesNotActiveView = nullptr;
        QAbstractButton* spacesActivationSwitch = nullptr;
        QAbstractButton* recModeSwitch = nullptr;
        QAbstractButton* voiceSwitch = nullptr;
        QAbstractButton* inputButton = nullptr;
        QLabel* inputLabel = nullptr;
    };

    SpacesPanel(platform::ui::Screen& host, OVAudioEngine& engine, const Outlets& outlets,
                QObject* parent = nullptr);

    int spacesPageIndex = 0;
    std::shared_ptr<Space> lastSelectedSpace;

    // What the main screen does while its view loads: the input label, the hint and the switch states.
    void setUp();
    // Hands the page controller its two handlers (the "spacesEmbed" segue).
    void embed(SpacesPageViewController& pages);

    void spaceUpdated(const std::shared_ptr<Space>& space, bool userChanged);
    virtual void spacesActivationChanged();
    virtual void updateSpacesActivationState();
    virtual void recModeChanged();
    void voiceSwitchChanged();
    virtual void updateInputLabel();
    // An action sheet with the session's capture inputs (monitors are no inputs), then Cancel.
    virtual void showInputPicker();
    void selectInput(const platform::audio::AudioPort& input);

private:
    void fadeHint(bool shown);

    platform::ui::Screen& host_;
    OVAudioEngine& engine_;
    Outlets outlets_;
    int hintAnimation_ = 0;
};

} // namespace Aurivander
