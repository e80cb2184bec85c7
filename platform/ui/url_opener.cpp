// GIO first: its headers use "signals" as a name, which Qt defines as a macro.
#include <gio/gio.h>

#include "platform/ui/url_opener.h"

#include "platform/core/main_queue.h"

#include <QDesktopServices>
#include <QUrl>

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

bool SystemUrlOpener::canOpen(const QString& url) const
{
    const QString scheme = schemeOf(url);
    if (scheme.isEmpty())
        return false;
    const QByteArray s = scheme.toUtf8();
    GAppInfo* info = g_app_info_get_default_for_uri_scheme(s.constData());
    if (!info)
        return false;
    g_object_unref(info);
    return true;
}

void SystemUrlOpener::open(const QString& url, std::function<void(bool)> completion)
{
    bool opened = false;
    if (!schemeOf(url).isEmpty()) {
        const QByteArray raw = url.toUtf8();
        GError* error = nullptr;
        opened = g_app_info_launch_default_for_uri(raw.constData(), nullptr, &error);
        if (error)
            g_error_free(error);
        if (!opened)
            opened = QDesktopServices::openUrl(QUrl(url, QUrl::TolerantMode));
    }
    if (completion)
        platform::MainQueue::post(nullptr,
                                  [completion = std::move(completion), opened]() { completion(opened); });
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
