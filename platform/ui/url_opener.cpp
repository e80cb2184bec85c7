// GIO first: its headers use "signals" as a name, which Qt defines as a macro.
#include <gio/gio.h>

#include "platform/ui/url_opener.h"

#include "platform/core/disk_work.h"
#include "platform/core/main_queue.h"

#include <QDesktopServices>
#include <QHash>
#include <QUrl>

#include <mutex>
#include <optional>

namespace platform::ui {

QString UrlOpener::schemeOf(const QString& url)
{
    const qsizetype colon = url.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return {};
    const QString scheme = url.left(colon).trimmed().toLower();
    for (QChar c : scheme) {
        if (!(c.isLetterOrNumber() || c == QLatin1Char('+') || c == QLatin1Char('-') ||
              c == QLatin1Char('.')))
            return {};
    }
    return scheme;
}

struct SystemUrlOpener::Known
{
    std::mutex mutex;
    QHash<QString, bool> canOpen; // by scheme
};

SystemUrlOpener::SystemUrlOpener() : known_(std::make_shared<Known>())
{
    for (const QString& scheme : {QStringLiteral("https"), QStringLiteral("http"), QStringLiteral("mailto")})
        lookUpLater(scheme);
}

bool SystemUrlOpener::lookUp(Known& known, const QString& scheme)
{
    const QByteArray s = scheme.toUtf8();
    GAppInfo* info = g_app_info_get_default_for_uri_scheme(s.constData());
    if (info)
        g_object_unref(info);
    const std::lock_guard lock(known.mutex);
    known.canOpen.insert(scheme, info != nullptr);
    return info != nullptr;
}

void SystemUrlOpener::lookUpLater(const QString& scheme) const
{
    platform::DiskWork::post([known = known_, scheme] { lookUp(*known, scheme); });
}

bool SystemUrlOpener::canOpen(const QString& url) const
{
    const QString scheme = schemeOf(url);
    if (scheme.isEmpty())
        return false;
    std::optional<bool> answer;
    {
        const std::lock_guard lock(known_->mutex);
        if (const auto found = known_->canOpen.constFind(scheme); found != known_->canOpen.cend())
            answer = *found;
    }
    if (!answer)
        return lookUp(*known_, scheme);
    // An application installed or removed since is seen by the next ask.
    lookUpLater(scheme);
    return *answer;
}

void SystemUrlOpener::open(const QString& url, std::function<void(bool)> completion)
{
    if (schemeOf(url).isEmpty()) {
        if (completion)
            platform::MainQueue::post(nullptr, [completion = std::move(completion)]() { completion(false); });
        return;
    }
    // GIO reads the desktop's application lists (under the user's config and data folders) to find the
    // handler: on the file worker, so that a stalled home disk holds the link and not the window.
    const QByteArray raw = url.toUtf8();
    platform::DiskWork::run(
        nullptr,
        [raw] {
            GError* error = nullptr;
            const bool launched = g_app_info_launch_default_for_uri(raw.constData(), nullptr, &error);
            if (error)
                g_error_free(error);
            return launched;
        },
        [url, completion = std::move(completion)](bool launched) {
            const bool opened = launched || QDesktopServices::openUrl(QUrl(url, QUrl::TolerantMode));
            if (completion)
                completion(opened);
        });
}

bool FakeUrlOpener::canOpen(const QString& url) const
{
    asked_.append(url);
    return schemes_.contains(schemeOf(url));
}

void FakeUrlOpener::open(const QString& url, std::function<void(bool)> completion)
{
    const bool ok = schemes_.contains(schemeOf(url));
    if (ok)
        opened_.append(url);
    if (completion)
        completion(ok);
}

} // namespace platform::ui
