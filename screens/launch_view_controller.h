#pragma once

#include "platform/ui/screen.h"

#include <QString>

namespace Aurivander {

// The first screen the app shows: the app's icon and name. Once it has appeared it moves on, on a later turn
// of the main queue, to the main storyboard (segue "toMainStoryboard"), every time it is shown. It answers
// the onboarding service's two callbacks should the service ever show its screen. Main thread.
class LaunchViewController : public platform::ui::Screen
{
    Q_OBJECT
public:
    explicit LaunchViewController(QWidget* parent = nullptr);

    void viewDidAppear(bool animated) override;

    // The user closed the onboarding: remembered ("DidShowIntro"), then on to the main storyboard.
    void onboardingDidClose();
    // The onboarding failed: on to the main storyboard, the intro not counted as shown.
    void onboardingDidFail(const QString& error);

private:
    void dismissAndMoveOn();
};

} // namespace Aurivander
