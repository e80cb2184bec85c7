/*
 * Recording test doubles for each service in the bundle: every call is logged in public fields and
 * answered with a scripted public value. Unlike the desktop implementations, which post their
 * completions, these call any completion synchronously before returning. FakeAppServices owns one
 * of each fake, and bundle() hands out pointers into it, so a bundle is only valid while that
 * struct lives at the same address. Tests set the answer fields before a call and read the
 * counters and lists afterwards.
 */
#pragma once

#include "platform/services/app_services.h"
#include "platform/services/services.h"
#include "platform/services/startup_services.h"
#include "platform/ui/pasteboard.h"
#include "platform/ui/url_opener.h"

// Recording fakes of the phone services, for tests. Completions run at once with the scripted answer.
namespace platform::services {

class FakeStoreReview final : public StoreReview
{
public:
    // Counts calls only; nothing else is observable.
    void requestReview() override { ++requests; }
    int requests = 0;
};

class FakeNotifications final : public Notifications
{
public:
    void requestAuthorization(std::function<void(bool)> completion) override
    {
        ++authorizationRequests;
        if (completion)
            completion(grant);
    }
    void post(const QString& title, const QString& body) override { posted.append({title, body}); }
    bool grant = true;
    int authorizationRequests = 0;
    QList<QPair<QString, QString>> posted;
};

class FakeRecordPermission final : public RecordPermission
{
public:
    State state() const override { return current; }
    void request(std::function<void(bool)> completion) override
    {
        ++requests;
        // Only an undetermined state changes on asking. Once Granted or Denied, answer is ignored:
        // with current Denied and answer true, the completion still gets false.
        if (current == State::Undetermined)
            current = answer ? State::Granted : State::Denied;
        if (completion)
            completion(current == State::Granted);
    }
    State current = State::Undetermined;
    bool answer = true; // what the user answers when asked
    int requests = 0;
};

class FakePhotoLibrary final : public PhotoLibrary
{
public:
    void saveVideo(const QString& path, std::function<void(bool, const QString&)> completion) override
    {
        // The path is recorded even when the save is scripted to fail.
        saved.append(path);
        if (completion)
            completion(succeed, succeed ? QString() : QStringLiteral("The video could not be saved."));
    }
    bool succeed = true;
    QStringList saved;
};

class FakeMail final : public Mail
{
public:
    bool canSendMail() const override { return available; }
    void compose(const Message& message, std::function<void(bool)> completion) override
    {
        // The message is recorded even when mail is unavailable.
        composed.append(message);
        // The completion reports handed over only when both available and composes are true.
        if (completion)
            completion(available && composes);
    }
    bool available = true;
    bool composes = true; // false: the mail program cannot be started though one is set up
    QList<Message> composed;
};

class FakeMusicLibrary final : public MusicLibrary
{
public:
    void requestAuthorization(std::function<void(bool)> completion) override
    {
        if (completion)
            completion(grant);
    }
    QList<Item> items() const override { return library; }
    bool grant = true;
    QList<Item> library;
};

class FakeMessagingPlatform final : public MessagingPlatform
{
public:
    void configure() override { calls.append(QStringLiteral("configure")); }
    void registerForRemoteNotifications() override { calls.append(QStringLiteral("register")); }
    QStringList calls;
};

class FakeOnboarding final : public Onboarding
{
public:
    std::optional<QString> activate(const QString& apiKey) override
    {
        keys.append(apiKey);
        // An unset error means activation succeeds. keys lists every key passed, including empty
        // ones.
        return error;
    }
    std::optional<QString> error;
    QStringList keys;
};

// One of each fake, handed out as the app's service bundle.
struct FakeAppServices
{
    platform::ui::FakePasteboard pasteboard;
    platform::ui::FakeUrlOpener urlOpener;
    FakeStoreReview storeReview;
    FakeNotifications notifications;
    FakeRecordPermission recordPermission;
    FakeMail mail;
    FakePhotoLibrary photoLibrary;
    FakeMusicLibrary musicLibrary;
    FakeMessagingPlatform messaging;
    FakeOnboarding onboarding;

    AppServices bundle()
    {
        // Aggregate initialisation, so the order must match the member order of AppServices.
        return {&pasteboard, &urlOpener,    &storeReview,  &notifications, &recordPermission,
                &mail,       &photoLibrary, &musicLibrary, &messaging,     &onboarding};
    }
};

} // namespace platform::services
