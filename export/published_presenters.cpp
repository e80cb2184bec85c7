/*
 * Opens the audio or video result screen over a presenter. Each public function passes a screen
 * identifier and a default title to present(). present() registers both screen factories under the
 * "OVPublished" storyboard if they are missing, instantiates the screen by identifier, copies the
 * options into its fields, parents it to the presenter and asks the presenter to show it. The
 * screen is returned only when the presenter really shows it afterwards; otherwise it is scheduled
 * for deletion and null is returned.
 */
#include "export/published_presenters.h"

#include "export/ov_audio_published_view_controller.h"
#include "export/ov_video_published_view_controller.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/text.h"

namespace OVBasePackage {

namespace {

void registerPublishedStoryboard()
{
    using platform::ui::Storyboard;
    const QString storyboard = QStringLiteral("OVPublished");
    // Each identifier is checked on its own, so calling present() again does not register a
    // factory a second time.
    if (!Storyboard::contains(storyboard, QStringLiteral("AudioPublishedVC")))
        Storyboard::registerScreen(storyboard, QStringLiteral("AudioPublishedVC"),
                                   [] { return new OVAudioPublishedViewController; });
    if (!Storyboard::contains(storyboard, QStringLiteral("VideoPublishedVC")))
        Storyboard::registerScreen(storyboard, QStringLiteral("VideoPublishedVC"),
                                   [] { return new OVVideoPublishedViewController; });
}

OVPublishedBaseViewController* present(platform::ui::Screen& presenter, const QString& identifier,
                                       const QString& defaultTitle, const PublishedScreenOptions& options)
{
    registerPublishedStoryboard();
    // qobject_cast yields null when the storyboard gives nothing or a screen not derived from
    // OVPublishedBaseViewController, and then nothing is presented.
    auto* screen = qobject_cast<OVPublishedBaseViewController*>(
        platform::ui::Storyboard::instantiate(QStringLiteral("OVPublished"), identifier));
    if (!screen)
        return nullptr;
    screen->buttonConfiguration = options.buttonConfiguration;
    // Only the default title goes through baseText; a caller's non-empty title is used as given.
    screen->customPageTitle = options.title.isEmpty() ? platform::ui::baseText(defaultTitle) : options.title;
    screen->transcriptionAppId = options.transcriptionAppId;
    screen->transcriptionBackendKey = options.transcriptionBackendKey;
    screen->transcriptionUrl = options.transcriptionUrl;
    screen->outputUrlString = options.outputUrlString;
    screen->exportName = options.exportName;
    screen->sharingTextProvider = options.sharingTextProvider;
    // Each color is set only when given, so the screen's own default stays otherwise.
    if (options.buttonColor)
        screen->buttonColor = *options.buttonColor;
    if (options.buttonTextColor)
        screen->buttonTextColor = *options.buttonTextColor;
    screen->closeHandler = options.closeHandler;
    screen->setParent(&presenter); // freed with the presenter if it is never dismissed
    screen->hide();
    presenter.present(screen, true);
    // present() can decline, so the check is whether the presenter shows this screen afterwards.
    if (presenter.presentedScreen() != screen) {
        screen->deleteLater(); // the presenter already shows another screen
        return nullptr;
    }
    return screen;
}

} // namespace

OVPublishedBaseViewController* presentAudioPublished(platform::ui::Screen& presenter,
                                                     const PublishedScreenOptions& options)
{
    return present(presenter, QStringLiteral("AudioPublishedVC"),
                   QStringLiteral("Audio Successfully Generated!"), options);
}

OVPublishedBaseViewController* presentVideoPublished(platform::ui::Screen& presenter,
                                                     const PublishedScreenOptions& options)
{
    return present(presenter, QStringLiteral("VideoPublishedVC"),
                   QStringLiteral("Video Successfully Generated!"), options);
}

} // namespace OVBasePackage
