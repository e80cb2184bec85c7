/*
 * Presents screens over the calling screen through the storyboard registry. `presentRegistered` is
 * the shared path: it makes the screen, configures it, gives the presenter ownership and presents
 * it, then checks that it really is on screen. `askForReviewOrPromote` uses the stored rating date
 * to choose between a deferred review request and a delayed promotion. `openTranscription` hands
 * its inputs to the new screen as Qt properties.
 */
#include "screens/screen_launchers.h"

#include "engine/config.h"
#include "platform/core/console.h"
#include "platform/core/main_queue.h"
#include "platform/services/services.h"
#include "platform/ui/screen.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/ui_clock.h"
#include "screens/storyboard_ids.h"

#include <QColor>
#include <QPointer>

namespace Aurivander::ScreenLaunchers {

namespace {
constexpr double kPromotionDelaySeconds = 0.2;
} // namespace

platform::ui::Screen* presentRegistered(platform::ui::Screen& presenter, const QString& storyboard,
                                        const QString& identifier, bool animated,
                                        const std::function<void(platform::ui::Screen&)>& configure)
{
    // This gives null when no builder is registered under the pair, or when the builder makes
    // nothing.
    platform::ui::Screen* screen = platform::ui::Storyboard::instantiate(storyboard, identifier);
    if (!screen)
        return nullptr;
    if (configure)
        configure(*screen);
    screen->setParent(&presenter); // freed with the presenter if it is never dismissed
    screen->hide();
    presenter.present(screen, animated);
    // Presenting can be refused. The screen that was just made is then released later rather than
    // left hidden under the presenter.
    if (presenter.presentedScreen() != screen) {
        screen->deleteLater(); // the presenter already shows another screen
        return nullptr;
    }
    return screen;
}

void askForReviewOrPromote(platform::ui::Screen& presenter, platform::services::StoreReview& review,
                           const QDateTime& now)
{
    const std::optional<QDateTime> last = Config::lastRatingDate();
    // msecsTo divided by 1000 gives seconds. Eleven days, 950400 s, exceed 864000 and lead to a
    // review. Exactly ten days do not, so they lead to a promotion.
    if (!last || static_cast<double>(last->msecsTo(now)) / 1000.0 > kReviewIntervalSeconds) {
        Config::setLastRatingDate(now);
        // The request runs on a later turn of the queue, and the presenter may be gone by then;
        // the guarded pointer then reads null.
        QPointer<platform::ui::Screen> shown(&presenter);
        platform::MainQueue::post(&presenter, [shown, &review] {
            // The prompt belongs to a window the user sees; none is shown, none is asked for.
            if (shown && shown->isVisible() && shown->window()->isVisible())
                review.requestReview();
        });
        return;
    }
    QPointer<platform::ui::Screen> held(&presenter);
    // The delay is tied to the presenter, and the guarded pointer skips presenting if the
    // presenter went away first.
    platform::ui::UiClock::current().schedule(kPromotionDelaySeconds, &presenter, [held] {
        if (held)
            presentRegistered(*held, StoryboardIds::kAdvertisementStoryboard,
                              StoryboardIds::kAdvertisementScreen, true);
    });
}

void openMenu(platform::ui::Screen& presenter)
{
    // The menu slides its own panel in.
    presentRegistered(presenter, StoryboardIds::kMenuStoryboard, StoryboardIds::kMenuScreen, false);
}

void openTranscription(platform::ui::Screen& presenter, const QUrl& url)
{
    const std::pair<const char*, QVariant> inputs[] = {
        {"appId", QStringLiteral("aurivander")},
        {"ovBackendKey", Config::backendKey().value_or(QString())},
        {"transcriptionURL", url},
        {"buttonColor", QColor(Qt::black)},
        {"buttonTextColor", QColor(Qt::white)},
    };
    presentRegistered(presenter, StoryboardIds::kTranscriptionStoryboard, StoryboardIds::kTranscriptionScreen,
                      true, [&inputs](platform::ui::Screen& screen) {
                          // The inputs go in as Qt properties. setProperty gives false for a name
                          // the screen does not declare, and each such name is printed rather than
                          // failing the launch.
                          for (const auto& [name, value] : inputs)
                              if (!screen.setProperty(name, value))
                                  platform::Console::print(
                                      {QStringLiteral("The transcription screen takes no input"),
                                       QString::fromLatin1(name)});
                      });
}

} // namespace Aurivander::ScreenLaunchers
