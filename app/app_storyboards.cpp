/*
 * Registers a factory for each screen of the app, keyed by storyboard and screen id, and builds
 * the side menu's configuration. Before any factory goes in, the base package's services are
 * installed and the result screens' sibling hand-offs joined, so screens made later find both. The
 * factories capture the engine by reference and the services bundle by copy. The main storyboard's
 * initial entry returns the shared spy screen instead of a new one.
 */
#include "app/app_storyboards.h"

#include "app/published_hand_offs.h"
#include "controls/maker_links.h"
#include "engine/config.h"
#include "export/ov_transcription_view_controller.h"
#include "menu/base_services.h"
#include "menu/menu_configuration.h"
#include "menu/ov_menu_view_controller.h"
#include "menu/ov_oskira_advertisement_view_controller.h"
#include "menu/promotion_rule.h"
#include "menu/sibling_share.h"
#include "platform/audio/device_factory.h"
#include "platform/ui/storyboard.h"
#include "screens/launch_view_controller.h"
#include "screens/list_view_controller.h"
#include "screens/player_view_controller.h"
#include "screens/share/share_item_providers.h"
#include "screens/spy_view_controller.h"
#include "screens/storyboard_ids.h"

#include <QImage>

#include <memory>

namespace Aurivander {

using platform::ui::Storyboard;
namespace Ids = StoryboardIds;

// Built afresh each time the menu screen is made. The edition and store identifiers come from
// Config, the links from MakerLinks, and the recommendation providers get an empty text and an
// empty image.
OVBasePackage::OVMenuConfiguration appMenuConfiguration()
{
    using OVBasePackage::MakerLinks;
    return OVBasePackage::OVMenuConfiguration(
        Config::isPro(), QStringLiteral("Aurivander"), Config::appIdFreeText(), Config::appIdProText(),
        QStringLiteral("https://video.example/watch/aurivander-tutorial"), QString(), MakerLinks::twitter(),
        MakerLinks::facebook(), MakerLinks::instagram(), MakerLinks::tiktok(), MakerLinks::youtube(), {},
        std::make_shared<TellAFriendTextProvider>(QString()),
        std::make_shared<TellAFriendImageProvider>(QImage()), QString());
}

void registerAppStoryboards(OVAudioEngine& engine, const platform::services::AppServices& services)
{
    // The base package's own screens find their services here.
    OVBasePackage::BaseServices::install(services);
    installPublishedHandOffs();

    Storyboard::registerScreen(
        Ids::kLaunchStoryboard, Ids::kLaunchScreen, [] { return new LaunchViewController; }, true);

    Storyboard::registerScreen(Ids::kMainStoryboard, Ids::kSpyScreen, [&engine, services] {
        auto* screen = new SpyViewController(engine, services);
        screen->setObjectName(Ids::kSpyScreen);
        return screen;
    });
    Storyboard::registerScreen(Ids::kMainStoryboard, Ids::kListScreen,
                               [&engine] { return new ListViewController(engine); });
    // Each player gets its own Services: a copy of the bundle, a factory for a fresh system output
    // device, and a mastering hand-off that passes the file and name to PolivantShare on its file
    // worker, presenting from the player.
    Storyboard::registerScreen(Ids::kMainStoryboard, Ids::kPlayerScreen, [&engine, services] {
        PlayerViewController::Services player;
        player.app = services;
        // Playback has an output stream of its own, never the listening graph's device.
        player.outputDevices = [] { return platform::audio::createSystemDevice(); };
        player.handToMasteringApp = [](const QUrl& file, const QString& name,
                                       platform::ui::Screen& presenter) {
            OVBasePackage::PolivantShare::sharedInstance().handOffOnFileWorker(file, name, &presenter);
        };
        return new PlayerViewController(engine, std::move(player));
    });
    // The main screen is made once and lives as long as the app, however often the launch screen moves on.
    Storyboard::registerScreen(
        Ids::kMainStoryboard, QStringLiteral("MainInitial"),
        [] { return Storyboard::shared(Ids::kMainStoryboard, Ids::kSpyScreen); }, true);

    Storyboard::registerScreen(
        Ids::kMenuStoryboard, Ids::kMenuScreen,
        [] {
            auto* menu = new OVBasePackage::OVMenuViewController;
            menu->configure(appMenuConfiguration());
            return menu;
        },
        true);
    Storyboard::registerScreen(Ids::kAdvertisementStoryboard, Ids::kAdvertisementScreen,
                               []() -> platform::ui::Screen* {
                                   using Promotion = OVBasePackage::OVOskiraAdvertisementViewController;
                                   // When the promotion is not due, the factory yields no screen
                                   // (null).
                                   if (!Promotion::shouldPresent())
                                       return nullptr;
                                   // The showing is recorded before the screen exists, one past
                                   // the count so far: after two showings it records 3.
                                   Promotion::recordShowing(OVBasePackage::PromotionRule::shownCount() + 1);
                                   return new Promotion;
                               });
    // The transcription screens register through the base package with the same bundle.
    OVBasePackage::registerTranscriptionStoryboard(services);
}

} // namespace Aurivander
