/*
 * A splash screen with the icon and the name on a dark background. It registers a segue that
 * replaces it with the main storyboard's first screen. On appearing it posts that segue to the
 * main queue rather than running it inside viewDidAppear. When onboarding closes or fails, it
 * dismisses the presented screen without animation and then runs the same segue; only a close
 * records that the intro was shown.
 */
#include "screens/launch_view_controller.h"

#include "engine/config.h"
#include "platform/core/main_queue.h"
#include "platform/ui/icons.h"
#include "platform/ui/storyboard.h"
#include "screens/storyboard_ids.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace Aurivander {

LaunchViewController::LaunchViewController(QWidget* parent) : platform::ui::Screen(parent)
{
    setBackgroundColor(QColor(18, 20, 24));
    auto* layout = new QVBoxLayout(this);
    auto* icon = new platform::ui::ImageView(
        platform::ui::Icons::image(QStringLiteral(":/Aurivander/images/aurivander.svg"), QSizeF(128, 128)),
        this);
    icon->setContentMode(platform::ui::ContentMode::ScaleAspectFit);
    icon->setFixedSize(128, 128);
    icon->setAccessibleName(QStringLiteral("Aurivander"));
    auto* name = new QLabel(QStringLiteral("Aurivander"), this);
    QFont font = name->font();
    font.setPixelSize(28);
    font.setBold(true);
    name->setFont(font);
    name->setStyleSheet(QStringLiteral("color: white;"));
    name->setAlignment(Qt::AlignCenter);
    layout->addStretch(1);
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addSpacing(16);
    layout->addWidget(name);
    layout->addStretch(1);

    // Replace: the launch screen makes way for the main storyboard's initial screen.
    addSegue(StoryboardIds::kToMainStoryboardSegue, platform::ui::Segue::Kind::Replace,
             [] { return platform::ui::Storyboard::instantiateInitial(StoryboardIds::kMainStoryboard); });
}

void LaunchViewController::viewDidAppear(bool /*animated*/)
{
    // The base is always told true, whatever animated was.
    platform::ui::Screen::viewDidAppear(true);
    QPointer<LaunchViewController> self(this);
    // The screen may be gone before the posted call runs; the QPointer check then skips the segue.
    platform::MainQueue::post(this, [self] {
        if (self)
            self->performSegue(StoryboardIds::kToMainStoryboardSegue, self);
    });
}

void LaunchViewController::onboardingDidClose()
{
    // Only a closed onboarding is recorded; a failed one goes on without setting it.
    Config::setDidShowIntro(true);
    dismissAndMoveOn();
}

void LaunchViewController::onboardingDidFail(const QString& /*error*/)
{
    dismissAndMoveOn();
}

void LaunchViewController::dismissAndMoveOn()
{
    QPointer<LaunchViewController> self(this);
    // The segue runs only after the dismissal has finished, and only if this screen still exists.
    dismiss(false, [self] {
        if (self)
            self->performSegue(StoryboardIds::kToMainStoryboardSegue, self);
    });
}

} // namespace Aurivander
