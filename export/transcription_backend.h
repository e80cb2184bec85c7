#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace platform {
class InfoList;
class UserDefaults;
} // namespace platform

namespace OVBasePackage {

// Where the transcription backend is, with which key it is reached and who the user is to it.
// Main thread.
class TranscriptionBackend
{
public:
    // The user-defaults key of the user's identifier with the backend.
    static const QString kProfileIdKey; // "ov.transcription.profileId"

    // The information list's "OVBACKEND_URL"; an invalid URL when it is missing or not a string.
    static QUrl baseUrl(const platform::InfoList& info);
    static QUrl baseUrl();
    // The information list's "OVBACKEND_KEY"; empty when it is missing.
    static QString key(const platform::InfoList& info);
    static QString key();
    // The user's identifier sent as "profile_id": a random UUID made on first use and kept in the store
    // (written to disk at once: a lost identifier would lose the user's account with the backend).
    static QString profileId(platform::UserDefaults& defaults);
    static QString profileId();

    // Whether a request can be sent at all: a usable key and a usable base URL.
    static bool isSetUp(const QUrl& baseUrl, const QString& key);
    // A key that can stand in a header: not empty, printable ASCII only (a line break would add headers).
    static bool isUsableKey(const QString& key);

    // A base URL the key may be sent to: https with a host, or http to a loopback address; no query,
    // fragment or user name.
    static bool isAllowedBaseUrl(const QUrl& baseUrl);
    // A value that may stand in a URL query unescaped: not empty, only [A-Za-z0-9._~-].
    static bool isSafeQueryValue(const QString& value);

    // The request URLs: the base URL (without a trailing "/") followed by the path and query, with the keys
    // in this order. nullopt when a value is not safe or the result is not a valid URL. The task id is
    // percent-encoded (it comes from the backend).
    static std::optional<QUrl> uploadUrl(const QUrl& baseUrl, const QString& appId, const QString& profileId,
                                         const QString& language);
    static std::optional<QUrl> statusUrl(const QUrl& baseUrl, const QString& taskId);
};

} // namespace OVBasePackage
