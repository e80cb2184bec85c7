#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace platform::ui {
class AlertController;
}

namespace OVBasePackage {

// What tells the audio and the video sharing app apart.
struct PasteShareApp
{
    QString itemType;        // the pasteboard type of the pieces this app sends and takes
    QStringList pastedTypes; // the types that count as "media on the pasteboard"
    QString exportFormat;    // "<scheme>://addFromPaste?%@"
    QString callbackSuffix;  // the app's own callback scheme ends with this
    QString importFormat;    // asks the sharing app to send media back; "%@" is the callback scheme
    QString pastedHost;      // "<callback>://<pastedHost>" after a paste by hand
    QString appName;         // alert title
    QString noBytesMessage;
    QString copiedMessage;
    QString missingCallbackMessage;
    QString pastedMessage;
    QString notPastedMessage;
    QString installPitch; // follows the pasted / not pasted message
    QString downloadPage;
    bool logImports = false; // the video app logs each step of an import
    bool logPendingUrl = false;
    std::function<QString()> importFolder;
    // The extension for an import whose name has none; nothing keeps the name as it is.
    std::function<std::optional<QString>(const QString& path)> extensionFor;
};

// Passes media through the pasteboard to and from a separate sharing app, in both directions: exporting puts
// the file's pieces on the pasteboard and opens the sharing app; importing asks the sharing app to send media
// back, and a later "addFromPaste" request (from the sharing app or one of the maker's apps) writes the
// pasted pieces to a file in the app's own import folder. Alerts go on the top-most screen. Main thread.
class PasteShare
{
public:
    virtual ~PasteShare() = default;

    // Presents alert, animated, on the top-most screen of the app's window.
    static void showAlertController(platform::ui::AlertController* alert);
    static void openURL(const QString& url);
    static bool fileIsMIDI(const QString& path);
    static std::optional<QString> findFileType(const QString& path);
    static QString escapeString(const QString& text);

    bool addSoundFromURL(const QUrl& url, const QString& name) const;
    bool addSoundFromPath(const QString& path, const QString& name) const;
    bool addSoundFromData(const std::optional<QByteArray>& data, const QString& name) const;
    // The app's own URL scheme that ends with the sharing app's suffix (information list "CFBundleURLTypes");
    // empty when it has none.
    QString findCallbackScheme() const;
    bool initiateSoundImport() const;

    const PasteShareApp& app() const { return app_; }

    // Writes pasted pieces as the import name (the steps of writeImport after the read), with the same log
    // lines; the written path, or nothing (said on the console, and the reason in error when given).
    std::optional<QString> importPieces(const QString& name, const QList<QByteArray>& pieces,
                                        QString* error = nullptr) const;
    // The console line of an incoming request, where this app logs one.
    void logPending(const QString& url) const;

protected:
    explicit PasteShare(PasteShareApp app) : app_(std::move(app)) {}
    // The written file's path, or nothing when nothing was pasted or it could not be written.
    std::optional<QString> writeImport(const QString& name) const;
    // Runs handled with the written path when url is a request this app takes; returns whether it wrote one.
    bool checkPendingImport(const QString& url, const std::function<void(const QString&)>& handled) const;

private:
    bool sendPieces(const QList<QByteArray>& pieces, const QString& name) const;
    void showSorry(const QString& message) const;
    void showInstallAlert(const QString& message) const;
    PasteShareApp app_;
};

} // namespace OVBasePackage
