#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <functional>

namespace platform::services {
class StoreReview;
}
namespace platform::ui {
class Screen;
}

// What the app's screens open on top of themselves: the review prompt (or the sibling-app promotion), the
// side menu and the transcription screen. The menu, promotion and transcription screens belong to the base
// package; they are reached through the storyboard registry by their names (screens/storyboard_ids.h), so
// their builders (registered by the composition root) decide how they are made. Main thread.
namespace Aurivander::ScreenLaunchers {

// Seconds between two review requests.
constexpr double kReviewIntervalSeconds = 864000.0; // 10 days

// With no stored rating date, or more than ten days after it: stores now as the rating date and, on a later
// turn of the main queue, asks for a review when presenter is still shown. Otherwise, 0.2 s later, presents
// the promotion screen over presenter when its builder gives one (it gives none when it is not due).
void askForReviewOrPromote(platform::ui::Screen& presenter, platform::services::StoreReview& review,
                           const QDateTime& now = QDateTime::currentDateTime());
// Presents the side menu (configured by its builder) over presenter.
void openMenu(platform::ui::Screen& presenter);
// Presents a new transcription screen over presenter for the recording at url, with the app id "aurivander",
// the backend key of the information list (empty when there is none) and black buttons with white titles.
void openTranscription(platform::ui::Screen& presenter, const QUrl& url);

// Makes the screen registered under (storyboard, identifier), lets configure set its inputs and presents it
// over presenter, which owns it until it goes. Returns it, or null when nothing was made or presenter already
// presents another screen.
platform::ui::Screen* presentRegistered(platform::ui::Screen& presenter, const QString& storyboard,
                                        const QString& identifier, bool animated,
                                        const std::function<void(platform::ui::Screen&)>& configure = {});

} // namespace Aurivander::ScreenLaunchers
