#include "export/json_answer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QNetworkReply>
#include <QTimer>

#include <algorithm>
#include <climits>

namespace OVBasePackage {

namespace {

// Errors that Qt reports for an HTTP status (4xx, 5xx): the response itself arrived whole.
bool isHttpStatusError(QNetworkReply::NetworkError error)
{
    const int code = static_cast<int>(error);
    return (code >= 201 && code <= 299) || (code >= 401 && code <= 499);
}

QString errorName(QNetworkReply::NetworkError error)
{
    const char* name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
    return name ? QString::fromLatin1(name) : QStringLiteral("NetworkError ") + QString::number(error);
}

// Why boundReply ended a reply, kept on the reply itself.
constexpr char kBoundFailure[] = "aurBoundFailure";

// How much of a body Qt's network thread may read ahead of us. Without a bound it reads as fast as the peer
// sends into a buffer that only the main thread empties: an endless answer grew it by hundreds of
// megabytes before the size bound, checked on the main thread, could end the reply.
constexpr qint64 kReadAheadBytes = 256 << 10;

// The body of a bounded reply, taken in as it arrives (a child of the reply, so it goes with it).
class AnswerBody : public QObject
{
public:
    explicit AnswerBody(QNetworkReply& reply) : QObject(&reply) { setObjectName(name()); }
    static QString name() { return QStringLiteral("aurAnswerBody"); }
    QByteArray bytes;
};

AnswerBody* answerBody(QNetworkReply& reply)
{
    // (Found by name: without a meta-object of its own, a search by type would take any child.)
    return static_cast<AnswerBody*>(
        reply.findChild<QObject*>(AnswerBody::name(), Qt::FindDirectChildrenOnly));
}

void endReply(QNetworkReply& reply, const QString& why)
{
    if (reply.isFinished() || reply.property(kBoundFailure).isValid())
        return;
    reply.setProperty(kBoundFailure, why);
    reply.abort();
}

} // namespace

void boundReply(QNetworkReply& reply, qint64 maxBytes, std::chrono::milliseconds deadline)
{
    const auto tooLarge = [&reply, maxBytes] {
        endReply(reply, QStringLiteral("the answer is larger than %1 bytes").arg(maxBytes));
    };
    reply.setReadBufferSize(kReadAheadBytes);
    auto* body = new AnswerBody(reply);
    // Read as it arrives, so that the network thread's buffer keeps being emptied (a full one stalls the
    // download) and what is held never passes maxBytes by more than one read.
    QObject::connect(&reply, &QNetworkReply::readyRead, body, [&reply, body, maxBytes, tooLarge] {
        body->bytes += reply.read(maxBytes + 1 - body->bytes.size());
        if (body->bytes.size() > maxBytes)
            tooLarge();
    });
    // A declared length ends it as soon as the headers are in: progress reports come at most every 100 ms,
    // and one that trickles the rest might see none before its deadline.
    QObject::connect(&reply, &QNetworkReply::metaDataChanged, &reply, [&reply, maxBytes, tooLarge] {
        if (reply.header(QNetworkRequest::ContentLengthHeader).toLongLong() > maxBytes)
            tooLarge();
    });
    const auto count = std::min<std::chrono::milliseconds::rep>(deadline.count(), INT_MAX);
    QTimer::singleShot(static_cast<int>(count), &reply, [&reply, count] {
        endReply(reply, QStringLiteral("no whole answer within %1 ms").arg(count));
    });
}

std::optional<QJsonValue> parseJsonValue(const QByteArray& bytes)
{
    // Wrapped in an array, a bare value becomes a document Qt accepts. "1],[2" would parse as two
    // elements, so exactly one is required.
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson("[" + bytes + "]", &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        return std::nullopt;
    return document.array().first();
}

JsonAnswer readJsonAnswer(QNetworkReply& reply)
{
    JsonAnswer answer;
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid())
        answer.httpStatus = status.toInt();
    const QVariant bound = reply.property(kBoundFailure);
    AnswerBody* taken = answerBody(reply);
    QByteArray body = taken ? taken->bytes : QByteArray();
    if (reply.isReadable())
        body += reply.read(kMaxAnswerBytes + 1 - body.size());
    if (bound.isValid() || body.size() > kMaxAnswerBytes) {
        // Cut off by a bound: whatever arrived is no answer.
        answer.httpStatus.reset();
        answer.failure = bound.isValid() ? bound.toString() : QStringLiteral("the answer is too large");
        return answer;
    }
    const QNetworkReply::NetworkError error = reply.error();
    const bool responseComplete =
        answer.httpStatus && (error == QNetworkReply::NoError || isHttpStatusError(error));
    if (!responseComplete) {
        answer.failure = errorName(error);
        if (answer.httpStatus)
            answer.failure += QStringLiteral(", HTTP ") + QString::number(*answer.httpStatus);
        return answer;
    }
    answer.value = parseJsonValue(body);
    if (!answer.value)
        answer.failure = QStringLiteral("HTTP ") + QString::number(*answer.httpStatus) +
                         QStringLiteral(", body is not JSON");
    return answer;
}

} // namespace OVBasePackage
