#pragma once

#include <QtGlobal>

namespace platform::ui {
class Pasteboard;
class UrlOpener;
} // namespace platform::ui

namespace platform::services {

class Mail;
class MessagingPlatform;
class MusicLibrary;
class Notifications;
class Onboarding;
class PhotoLibrary;
class RecordPermission;
class StoreReview;

// Every service a screen may reach for, as one bundle. The composition root builds it over the system's
// implementations and hands it down to the screens it makes; tests hand a bundle of fakes. The bundle does
// not own the services: whoever built it keeps them alive for as long as a screen holds the bundle.
// The share sheet is made on demand from the pasteboard and the URL opener. Main thread.
struct AppServices
{
    platform::ui::Pasteboard* pasteboard = nullptr;
    platform::ui::UrlOpener* urlOpener = nullptr;
    StoreReview* storeReview = nullptr;
    Notifications* notifications = nullptr;
    RecordPermission* recordPermission = nullptr;
    Mail* mail = nullptr;
    PhotoLibrary* photoLibrary = nullptr;
    MusicLibrary* musicLibrary = nullptr;
    MessagingPlatform* messaging = nullptr; // crash reporting and push messaging
    Onboarding* onboarding = nullptr;

    bool isComplete() const
    {
        return pasteboard && urlOpener && storeReview && notifications && recordPermission && mail &&
               photoLibrary && musicLibrary && messaging && onboarding;
    }
};

// The service a bundle points at. A missing one is a wiring fault of whoever built the bundle: it stops the
// program with the service's name rather than quietly reaching for some other implementation.
template <typename Service> Service& required(Service* service, const char* name)
{
    if (!service)
        qFatal("The %s service was used before the app handed it over", name);
    return *service;
}

} // namespace platform::services
