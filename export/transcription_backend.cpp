/*
 * Reads the transcription backend's address and key from the main information list, keeps a
 * per-user profile id in user defaults, and builds the upload and status request URLs. Every
 * request URL is built by joined(). joined() refuses a base URL that isAllowedBaseUrl rejects,
 * strips its trailing slashes, appends an already encoded path and query, and parses the result in
 * strict mode. The overloads without arguments call the others with InfoList::main() or
 * UserDefaults::standard().
 */
#include "export/transcription_backend.h"

#include "platform/core/info_list.h"
#include "platform/core/user_defaults.h"

#include <QHostAddress>
#include <QUuid>

namespace OVBasePackage {

const QString TranscriptionBackend::kProfileIdKey = QStringLiteral("ov.transcription.profileId");

namespace {

std::optional<QUrl> joined(const QUrl& baseUrl, const QByteArray& pathAndQuery)
{
    if (!TranscriptionBackend::isAllowedBaseUrl(baseUrl))
        return std::nullopt;
    QByteArray text = baseUrl.toEncoded();
    while (text.endsWith('/'))
        text.chop(1);
    const QUrl url = QUrl::fromEncoded(text + pathAndQuery, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

} // namespace

QUrl TranscriptionBackend::baseUrl(const platform::InfoList& info)
{
    const std::optional<QString> text = info.string(QStringLiteral("OVBACKEND_URL"));
    // Whitespace around the value is trimmed before strict parsing; a value that cannot be parsed
    // gives an invalid URL, which isAllowedBaseUrl rejects later.
    return text ? QUrl(text->trimmed(), QUrl::StrictMode) : QUrl();
}

QUrl TranscriptionBackend::baseUrl()
{
    return baseUrl(platform::InfoList::main());
}

QString TranscriptionBackend::key(const platform::InfoList& info)
{
    return info.string(QStringLiteral("OVBACKEND_KEY")).value_or(QString()).trimmed();
}

QString TranscriptionBackend::key()
{
    return key(platform::InfoList::main());
}

QString TranscriptionBackend::profileId(platform::UserDefaults& defaults)
{
    const std::optional<QString> stored = defaults.stringValue(kProfileIdKey);
    // A stored id that fails isSafeQueryValue is replaced by a fresh UUID, written over the old
    // value. Since a UUID without braces has only hex digits and hyphens, the id returned can
    // always stand in the upload query.
    if (stored && isSafeQueryValue(*stored))
        return *stored;
    const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces);
    defaults.setString(kProfileIdKey, made);
    return made;
}

QString TranscriptionBackend::profileId()
{
    return profileId(platform::UserDefaults::standard());
}

bool TranscriptionBackend::isSetUp(const QUrl& baseUrl, const QString& key)
{
    return isUsableKey(key) && isAllowedBaseUrl(baseUrl);
}

bool TranscriptionBackend::isUsableKey(const QString& key)
{
    if (key.isEmpty())
        return false;
    // Each UTF-16 code unit must lie in 0x20..0x7e, so tabs, line breaks and non-ASCII characters
    // make the key unusable, and toLatin1 on the Authorization header loses nothing.
    for (const QChar c : key)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    return true;
}

bool TranscriptionBackend::isAllowedBaseUrl(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty() || url.hasQuery() || url.hasFragment() ||
        !url.userInfo().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    return url.host() == QLatin1String("localhost") || QHostAddress(url.host()).isLoopback();
}

bool TranscriptionBackend::isSafeQueryValue(const QString& value)
{
    if (value.isEmpty())
        return false;
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
                        u == u'.' || u == u'_' || u == u'~' || u == u'-';
        if (!ok)
            return false;
    }
    return true;
}

std::optional<QUrl> TranscriptionBackend::uploadUrl(const QUrl& baseUrl, const QString& appId,
                                                    const QString& profileId, const QString& language)
{
    // The three values are appended without percent-encoding, which is why they are checked first;
    // toLatin1 is then lossless because only ASCII passes.
    if (!isSafeQueryValue(appId) || !isSafeQueryValue(profileId) || !isSafeQueryValue(language))
        return std::nullopt;
    return joined(baseUrl, "/transcribe/generate?app_id=" + appId.toLatin1() +
                               "&profile_id=" + profileId.toLatin1() + "&language=" + language.toLatin1());
}

std::optional<QUrl> TranscriptionBackend::statusUrl(const QUrl& baseUrl, const QString& taskId)
{
    if (taskId.isEmpty())
        return std::nullopt;
    // The task id is percent-encoded, so any non-empty id is accepted; "a b" becomes
    // task_id=a%20b.
    return joined(baseUrl, "/transcribe/status?task_id=" + QUrl::toPercentEncoding(taskId));
}

} // namespace OVBasePackage
