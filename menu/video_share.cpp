/*
 * Sets up the PasteShare base for video. videoApp() fills one PasteShareApp with type identifiers,
 * URL formats, user messages and import settings, and the VideoShare constructor hands it to
 * PasteShare once. sharedInstance() gives a single process-wide object. The two member functions
 * turn the base class's file paths into file URLs for callers.
 */
#include "menu/video_share.h"

#include "controls/maker_links.h"
#include "platform/core/app_paths.h"

#include <QDir>

namespace OVBasePackage {

namespace {

PasteShareApp videoApp()
{
    const QString pitch = QStringLiteral(
        "\n\nInstall VideoShare for easy storage and management of all your videofiles, and more copy/paste "
        "functionality. You can get it on the App Store.");
    PasteShareApp app;
    app.itemType = QStringLiteral("public.movie");
    app.pastedTypes = {QStringLiteral("public.video"), QStringLiteral("public.movie")};
    app.exportFormat = QStringLiteral("videosharecmd://addFromPaste?%@");
    app.callbackSuffix = QStringLiteral(".videoshare");
    app.importFormat = QStringLiteral("videoshare.import://%@");
    app.pastedHost = QStringLiteral("PastedVideo");
    app.appName = QStringLiteral("VideoShare");
    app.noBytesMessage = QStringLiteral("Something went wrong. Could not export Video!");
    app.copiedMessage = QStringLiteral(
        "Video was copied to pasteboard and can now be pasted in other apps.\n\nInstall VideoShare for easy "
        "storage and management of all your soundfiles, and more copy/paste functionality. You can get it on "
        "the App Store.");
    app.missingCallbackMessage = QStringLiteral(
        "Hello developer. This app does not expose the needed appname.videoshare:// callback URL!");
    app.pastedMessage = QStringLiteral("Video was pasted from pasteboard.");
    app.notPastedMessage = QStringLiteral("No Video in pasteboard.");
    app.installPitch = pitch;
    app.downloadPage =
        QStringLiteral("https://") + MakerLinks::storeHost() + QStringLiteral("/us/app/videoshare");
    app.logImports = true;
    // A callable rather than a fixed path, so the caches directory is looked up each time the
    // folder is asked for, not when the instance is built.
    app.importFolder = [] {
        return QDir(platform::AppPaths::caches()).filePath(QStringLiteral("VideoShareSDK"));
    };
    // Ignores its argument and returns "mov" for any name.
    app.extensionFor = [](const QString&) { return std::optional<QString>(QStringLiteral("mov")); };
    return app;
}

} // namespace

VideoShare::VideoShare() : PasteShare(videoApp()) {}

VideoShare& VideoShare::sharedInstance()
{
    // A function-local static: it is made on the first call, with thread-safe initialisation
    // guaranteed by the language, and destroyed at program exit.
    static VideoShare instance;
    return instance;
}

std::optional<QUrl> VideoShare::writeSoundImport(const QString& name) const
{
    const auto path = writeImport(name);
    return path ? std::optional<QUrl>(QUrl::fromLocalFile(*path)) : std::nullopt;
}

bool VideoShare::checkPendingImport(const QString& url, const std::function<void(const QUrl&)>& block) const
{
    // The wrapper holds block by reference, so block must still exist whenever the base class runs
    // the wrapper. With an empty block the wrapper does nothing, and the base result is still
    // returned.
    return PasteShare::checkPendingImport(url, [&block](const QString& path) {
        if (block)
            block(QUrl::fromLocalFile(path));
    });
}

} // namespace OVBasePackage
