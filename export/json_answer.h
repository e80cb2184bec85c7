#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <chrono>
#include <optional>

class QNetworkReply;

namespace OVBasePackage {

// A JSON text of any kind, a bare number, string, bool or null included (QJsonDocument takes only objects
// and arrays). nullopt when the bytes are not exactly one JSON value; an empty body is not one.
std::optional<QJsonValue> parseJsonValue(const QByteArray& bytes);

// What the backend answered to one request. An answer whose body parses as JSON counts as a value whatever
// its HTTP status; anything else is a failure that carries the HTTP status when a response arrived.
struct JsonAnswer
{
    std::optional<QJsonValue> value;
    std::optional<int> httpStatus;
    // For the console when there is no value: the transport error or "HTTP 409, body is not JSON".
    // Never holds the URL (its query carries the user's identifier).
    QString failure;
};

// The largest answer body taken in; far more than any answer of the backend.
constexpr qint64 kMaxAnswerBytes = qint64(4) << 20;

// Bounds a reply that has just been sent: it is aborted as soon as its headers declare a body longer than
// maxBytes or its body passes that, or when the whole exchange has not ended within deadline (a deadline, not
// an inactivity timer: an answer trickled byte by byte ends there too). The body is taken in as it arrives and
// Qt's network thread reads only a little ahead, so the memory an answer takes stays near maxBytes however much
// the peer sends. readJsonAnswer then reports which bound ended it. Main thread.
void boundReply(QNetworkReply& reply, qint64 maxBytes, std::chrono::milliseconds deadline);

// Reads a finished reply. The status and the body are read also when Qt reports an error (a 4xx or 5xx
// arrives as one). A transport failure (connection lost or refused, time-out, a refused redirect) is a
// failure even when part of a body came, so that a cut-off body is never taken for an answer.
// Main thread.
JsonAnswer readJsonAnswer(QNetworkReply& reply);

} // namespace OVBasePackage
