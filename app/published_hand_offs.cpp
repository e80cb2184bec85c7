#include "app/published_hand_offs.h"

#include "export/ov_published_base_view_controller.h"
#include "menu/sibling_share.h"

namespace Aurivander {

void installPublishedHandOffs()
{
    using namespace OVBasePackage;
    using Config = OVPublishedButtonConfig;
    OVPublishedBaseViewController::installSiblingHandOff(
        [](Config config, const QUrl& url, const QString& name, QPointer<platform::ui::Screen> presenter) {
            switch (config) {
            // Sound: on the main thread.
            case Config::oskira:
                OskiraShare::sharedInstance().addSoundFromURL(url, name, presenter.data());
                return;
            case Config::polivant:
                PolivantShare::sharedInstance().addSoundFromURL(url, name, presenter.data());
                return;
            case Config::tamberly:
                TamberlyShare::sharedInstance().addSoundFromURL(url, name, presenter.data());
                return;
            case Config::trevannamultitrack:
                TRMTShare::sharedInstance().addSoundFromURL(url, name, presenter.data());
                return;
            // Video: on the screen's worker, which may read a large file.
            case Config::denoira:
                DenoiraShare::sharedInstance().addVideoFromURL(url, name, std::move(presenter));
                return;
            case Config::lumbrose:
                LumbroseShare::sharedInstance().addVideoFromURL(url, name, std::move(presenter));
                return;
            case Config::glanzet:
                GlanzetShare::sharedInstance().addVideoFromURL(url, name, std::move(presenter));
                return;
            default:
                return; // no sibling app behind the other cases
            }
        });
}

} // namespace Aurivander
