/*
 * Configures the generic PasteShare machinery for audio and exposes one shared instance. audioApp
 * fills in the texts, URL formats and callbacks the base class is given. The public methods
 * forward to the base class unchanged.
 */
#include "menu/audio_share.h"

#include "controls/maker_links.h"
#include "menu/audio_file_type.h"
#include "platform/core/app_paths.h"

namespace OVBasePackage {

namespace {

PasteShareApp audioApp()
{
    // The same pitch is appended to copiedMessage and also kept as installPitch.
    const QString pitch = QStringLiteral(
        "\n\nInstall AudioShare for easy storage and management of all your soundfiles, and more copy/paste "
        "functionality. You can get it on the App Store.");
    PasteShareApp app;
    app.itemType = QStringLiteral("public.audio");
    app.pastedTypes = {QStringLiteral("public.audio")};
    // "%@" marks where the name goes, the same placeholder that HandOffFormat::requestUrl replaces
    // with the escaped name.
    app.exportFormat = QStringLiteral("audiosharecmd://addFromPaste?%@");
    app.callbackSuffix = QStringLiteral(".audioshare");
    app.importFormat = QStringLiteral("audioshare.import://%@");
    app.pastedHost = QStringLiteral("PastedAudio");
    app.appName = QStringLiteral("AudioShare");
    app.noBytesMessage = QStringLiteral("Something went wrong. Could not export audio!");
    app.copiedMessage =
        QStringLiteral("Audio was copied to pasteboard and can now be pasted in other apps.") + pitch;
    app.missingCallbackMessage = QStringLiteral(
        "Hello developer. This app does not expose the needed appname.audioshare:// callback URL!");
    app.pastedMessage = QStringLiteral("Audio was pasted from pasteboard.");
    app.notPastedMessage = QStringLiteral("No audio in pasteboard.");
    app.installPitch = pitch;
    app.downloadPage =
        QStringLiteral("https://") + MakerLinks::storeHost() + QStringLiteral("/us/app/audioshare");
    app.logPendingUrl = true;
    // A folder of its own in the private temporary folder (0700), not a shared one, so that no import meets
    // the app's other files there. Nothing when that folder is refused: the import then fails, nothing is
    // written elsewhere.
    app.importFolder = [] {
        // This is evaluated on each call, so the folder path is looked up again for every import.
        // An empty string stands for "no folder".
        const auto temporary = platform::AppPaths::temporary();
        return temporary ? *temporary + QStringLiteral("/AudioShare") : QString();
    };
    // The extension is sniffed from the file's bytes and is nothing when findFileType cannot tell
    // the format.
    app.extensionFor = [](const QString& path) { return AudioFileType::findFileType(path); };
    return app;
}

} // namespace

AudioShare::AudioShare() : PasteShare(audioApp()) {}

AudioShare& AudioShare::sharedInstance()
{
    // Function-local static: constructed on the first call and kept until the program ends, so
    // audioApp runs once.
    static AudioShare instance;
    return instance;
}

std::optional<QString> AudioShare::writeSoundImport(const QString& name) const
{
    return writeImport(name);
}

bool AudioShare::checkPendingImport(const QString& url,
                                    const std::function<void(const QString&)>& block) const
{
    return PasteShare::checkPendingImport(url, block);
}

} // namespace OVBasePackage
