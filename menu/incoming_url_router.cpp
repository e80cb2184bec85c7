#include "menu/incoming_url_router.h"

#include "menu/audio_share.h"
#include "menu/base_services.h"
#include "menu/video_share.h"
#include "platform/core/console.h"
#include "platform/ui/pasteboard.h"

namespace OVBasePackage {

namespace {

bool pasteboardHolds(const QStringList& types)
{
    for (const auto& item : BaseServices::pasteboard().items())
        for (const QString& type : types)
            if (item.contains(type))
                return true;
    return false;
}

} // namespace

IncomingUrlRouter::Outcome IncomingUrlRouter::route(const QString& url) const
{
    const QString scheme = url.section(QLatin1Char(':'), 0, 0).toLower();
    const AudioShare& audio = AudioShare::sharedInstance();
    const VideoShare& video = VideoShare::sharedInstance();
    const QString videoCallback = video.findCallbackScheme().toLower();
    bool toVideo = !videoCallback.isEmpty() && scheme == videoCallback;
    if (!toVideo && scheme != audio.findCallbackScheme().toLower())
        toVideo = pasteboardHolds(video.app().pastedTypes) && !pasteboardHolds(audio.app().pastedTypes);

    QString written;
    const bool done =
        toVideo
            ? video.checkPendingImport(url, [&written](const QUrl& file) { written = file.toLocalFile(); })
            : audio.checkPendingImport(url, [&written](const QString& path) { written = path; });
    if (!done) {
        platform::Console::print(QStringLiteral("Incoming URL not taken: %1").arg(url.left(300)));
        return Outcome::Refused;
    }
    imported(written);
    return Outcome::Imported;
}

} // namespace OVBasePackage
