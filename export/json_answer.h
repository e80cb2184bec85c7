#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace OVBasePackage {

// A JSON text of any kind, a bare number, string, bool or null included (QJsonDocument takes only objects
// and arrays). nullopt when the bytes are not exactly one JSON value; an empty body is not one. why, when
// given, then says what is wrong in words for a person ("it is empty", "it is nested too deeply", ...).
std::optional<QJsonValue> parseJsonValue(const QByteArray& bytes, QString* why = nullptr);

// What the backend answered to one request. An answer whose body parses as JSON counts as a value whatever
// its HTTP status; anything else is a failure that carries the HTTP status when a response arrived.
struct JsonAnswer
{
    std::optional<QJsonValue> value;
    std::optional<int> httpStatus;
    // For the console when there is no value: the transport error or "HTTP 409, body is not JSON".
    // Never holds the URL (its query carries the user's identifier).
    QString failure;
    // When an answer came (a success status, or a redirect) but cannot be read, so that asking again would
    // bring the same: why, in words for a person ("it is larger than 4 MiB"). Empty for a failure that
    // may pass (no answer, a server error).
    QString unreadable;
    // The strings of value at the paths the request named (HttpRequest::stringsToTake), made on the
    // exchange's thread: a text of megabytes is converted there, not on the main thread. A path that does
    // not lead to a string is missing.
    QHash<QString, QString> strings;
};

// The largest answer body taken in; far more than any answer of the backend.
constexpr qint64 kMaxAnswerBytes = qint64(4) << 20;

} // namespace OVBasePackage
