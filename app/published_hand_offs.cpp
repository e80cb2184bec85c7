/*
 * Installs the one callback the result screens call when a sibling-app button is pressed with a
 * file's URL and name. It switches on the button: four sibling apps receive sound through
 * handOffOnFileWorker, three receive video through addVideoFromURL, and any other button does
 * nothing.
 */
#include "app/published_hand_offs.h"

#include "export/ov_published_base_view_controller.h"
#include "menu/sibling_share.h"

namespace Aurivander {

void installPublishedHandOffs()
{
    using namespace OVBasePackage;
    using Button = OVPublishedButtonConfig;
    OVPublishedBaseViewController::installSiblingHandOff(
        [](Button config, const QUrl& url, const QString& name, QPointer<platform::ui::Screen> presenter) {
            // Each case returns at once, so no button reaches two sibling apps.
            switch (config) {
            // Sound: read by the file worker.
            case Button::oskira:
                OskiraShare::sharedInstance().handOffOnFileWorker(url, name, std::move(presenter));
                return;
            case Button::polivant:
                PolivantShare::sharedInstance().handOffOnFileWorker(url, name, std::move(presenter));
                return;
            case Button::tamberly:
                TamberlyShare::sharedInstance().handOffOnFileWorker(url, name, std::move(presenter));
                return;
            case Button::trevannamultitrack:
                TRMTShare::sharedInstance().handOffOnFileWorker(url, name, std::move(presenter));
                return;
            // Video: on the screen's worker, which may read a large file.
            case Button::denoira:
                DenoiraShare::sharedInstance().addVideoFromURL(url, name, std::move(presenter));
                return;
            case Button::lumbrose:
                LumbroseShare::sharedInstance().addVideoFromURL(url, name, std::move(presenter));
                return;
            case Button::glanzet:
                GlanzetShare::sharedInstance().addVideoFromURL(url, name, std::move(presenter));
                return;
            default:
                return; // no sibling app behind the other cases
            }
        });
}

} // namespace Aurivander
