#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace platform::ui {
class UrlOpener;
}

// Stand-ins for the phone's services. Each is an interface with a Linux implementation and a recording fake
// (fake_services.h). Main thread only; every completion runs on the main thread, never before the call
// returns.
namespace platform::services {

// Asks the user to rate the app in its store.
class StoreReview
{
public:
    virtual ~StoreReview() = default;
    virtual void requestReview() = 0;
};

// Posts user notifications.
class Notifications
{
public:
    virtual ~Notifications() = default;
    virtual void requestAuthorization(std::function<void(bool granted)> completion) = 0;
    virtual void post(const QString& title, const QString& body) = 0;
};

// Permission to record from the microphone.
class RecordPermission
{
public:
    enum class State {
        Undetermined,
        Denied,
        Granted,
    };
    virtual ~RecordPermission() = default;
    virtual State state() const = 0;
    virtual void request(std::function<void(bool granted)> completion) = 0;
};

// Saving videos and images to the user's photo library.
class PhotoLibrary
{
public:
    virtual ~PhotoLibrary() = default;
    // completion(saved, errorText)
    virtual void saveVideo(const QString& path, std::function<void(bool, const QString&)> completion) = 0;
};

// Writing an e-mail with attachments in the user's mail program.
class Mail
{
public:
    struct Message
    {
        QStringList to;
        QString subject;
        QString body;
        QStringList attachments; // local file paths
    };
    virtual ~Mail() = default;
    virtual bool canSendMail() const = 0;
    // completion(handedOver): whether the mail program took the message.
    virtual void compose(const Message& message, std::function<void(bool)> completion) = 0;
};

// The user's music: audio files the import screen can offer.
class MusicLibrary
{
public:
    struct Item
    {
        QString title;
        QString path;
    };
    virtual ~MusicLibrary() = default;
    virtual void requestAuthorization(std::function<void(bool granted)> completion) = 0;
    virtual QList<Item> items() const = 0;
};

// ---- Linux implementations

// There is no store prompt on a desktop: a review request is written to the console.
class ConsoleStoreReview final : public StoreReview
{
public:
    void requestReview() override;
};

// Desktop notifications through the "notify-send" program when it is installed, else the console.
class DesktopNotifications final : public Notifications
{
public:
    void requestAuthorization(std::function<void(bool)> completion) override;
    void post(const QString& title, const QString& body) override;
};

// The desktop grants the microphone to every program: the state is Granted.
class DesktopRecordPermission final : public RecordPermission
{
public:
    State state() const override { return State::Granted; }
    void request(std::function<void(bool)> completion) override;
};

// Copies videos into the user's Videos folder (never overwriting: a free name is chosen).
class FolderPhotoLibrary final : public PhotoLibrary
{
public:
    explicit FolderPhotoLibrary(QString folder = {}); // empty: the XDG Videos folder
    void saveVideo(const QString& path, std::function<void(bool, const QString&)> completion) override;

private:
    QString folder_;
};

// Hands the message to "xdg-email" (which attaches files) or, without it, opens a mailto: URL.
class DesktopMail final : public Mail
{
public:
    explicit DesktopMail(platform::ui::UrlOpener& opener);
    bool canSendMail() const override;
    void compose(const Message& message, std::function<void(bool)> completion) override;
    // The mailto: URL for a message (attachments cannot travel in one).
    static QString mailtoUrl(const Message& message);

private:
    platform::ui::UrlOpener& opener_;
};

// Audio files of the user's Music folder (two levels deep), sorted by file name.
class FolderMusicLibrary final : public MusicLibrary
{
public:
    explicit FolderMusicLibrary(QString folder = {}); // empty: the XDG Music folder
    void requestAuthorization(std::function<void(bool)> completion) override;
    QList<Item> items() const override;

private:
    QString folder_;
};

} // namespace platform::services
