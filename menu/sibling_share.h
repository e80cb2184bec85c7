#pragma once

#include "platform/ui/pasteboard.h"
#include "platform/ui/screen.h"

#include <QPointer>
#include <QString>
#include <QUrl>

#include <variant>

namespace OVBasePackage {

// What tells one sibling app's hand-off from another's.
struct SiblingApp
{
    enum class Medium {
        Sound,
        Video,
    };
    Medium medium;
    QString firstFormat;  // request URL formats, "%@" standing for the escaped name
    QString secondFormat; // empty when the app has one scheme only
    QString alertTitle;   // "Get <app>"
    QString alertMessage;
    QString storePage;   // the app's store page, offered when it is not installed
    QString firstNotice; // console lines before opening each URL (empty: none)
    QString secondNotice;
};

// Hands a media file to a sibling app: the bytes go on the pasteboard in pieces (HandOffFormat), then the app
// is opened with "<scheme>://addFromPaste?<escaped name>", its pro scheme before its free one. When neither
// opens, an alert says the media was copied and offers the store page. The pasteboard keeps the pieces
// whatever the outcome. Sound hand-offs work synchronously, on the main thread. Video hand-offs may be called
// on any thread (a large video is read on a worker): they read the file there, and put it on the pasteboard
// and open the app (or alert) on a later turn of the main queue. The presenter shows the alerts; a video
// hand-off's presenter guard must have been made on the main thread.
class SiblingShare
{
public:
    virtual ~SiblingShare() = default;
    const SiblingApp& app() const { return app_; }
    static QString escapeString(const QString& text);

protected:
    explicit SiblingShare(const SiblingApp& app) : app_(app) {}
    // The sound form: true when a URL was opened.
    bool addSound(const QUrl& url, const QString& name, platform::ui::Screen* presenter) const;
    // The video form, and the sound form off the main thread: true when the file's bytes were read (they
    // reach the pasteboard on the main thread). Any thread.
    bool addVideo(const QUrl& url, const QString& name, QPointer<platform::ui::Screen> presenter) const;

private:
    // The file's bytes as pasteboard items, or the message of the alert that says why not. Any thread.
    std::variant<QList<platform::ui::PasteboardItem>, QString> readItems(const QString& path) const;
    static bool openApp(const SiblingApp& app, const QString& name, platform::ui::Screen* presenter);
    const SiblingApp& app_;
};

class SiblingSoundShare : public SiblingShare
{
public:
    bool addSoundFromURL(const QUrl& url, const QString& name, platform::ui::Screen* presenter) const
    {
        return addSound(url, name, presenter);
    }
    // The same hand-off with the file read by the file worker (a recording may be large, its disk slow): the
    // pasteboard, the opening and any alert follow on the main thread. Main thread.
    void handOffOnFileWorker(const QUrl& url, const QString& name,
                             QPointer<platform::ui::Screen> presenter) const;

protected:
    using SiblingShare::SiblingShare;
};

class SiblingVideoShare : public SiblingShare
{
public:
    // Any thread; see SiblingShare.
    bool addVideoFromURL(const QUrl& url, const QString& name, QPointer<platform::ui::Screen> presenter) const
    {
        return addVideo(url, name, std::move(presenter));
    }

protected:
    using SiblingShare::SiblingShare;
};

// The maker's apps that take media from this one.
enum class Sibling {
    Polivant, // mastering
    Tamberly, // reverb and delay
    TRMT,     // multitrack recorder
    Oskira,   // artwork
    Denoira,  // video noise filter
    Glanzet,  // video post-production
    Lumbrose, // video reverb
};
const SiblingApp& siblingApp(Sibling which);

// One sibling's hand-off class: instances of it are alike; sharedInstance() is made on first use.
template <typename Self, typename Form, Sibling Which> class ShareOf : public Form
{
public:
    ShareOf() : Form(siblingApp(Which)) {}
    static Self& sharedInstance()
    {
        static Self instance;
        return instance;
    }
};

class PolivantShare final : public ShareOf<PolivantShare, SiblingSoundShare, Sibling::Polivant>
{
};
class TamberlyShare final : public ShareOf<TamberlyShare, SiblingSoundShare, Sibling::Tamberly>
{
};
class TRMTShare final : public ShareOf<TRMTShare, SiblingSoundShare, Sibling::TRMT>
{
};
class OskiraShare final : public ShareOf<OskiraShare, SiblingSoundShare, Sibling::Oskira>
{
};
class DenoiraShare final : public ShareOf<DenoiraShare, SiblingVideoShare, Sibling::Denoira>
{
};
class GlanzetShare final : public ShareOf<GlanzetShare, SiblingVideoShare, Sibling::Glanzet>
{
};
class LumbroseShare final : public ShareOf<LumbroseShare, SiblingVideoShare, Sibling::Lumbrose>
{
};

} // namespace OVBasePackage
