#include "export/json_answer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QNetworkReply>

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

} // namespace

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
    const QNetworkReply::NetworkError error = reply.error();
    const bool responseComplete =
        answer.httpStatus && (error == QNetworkReply::NoError || isHttpStatusError(error));
    if (!responseComplete) {
        answer.failure = errorName(error);
        if (answer.httpStatus)
            answer.failure += QStringLiteral(", HTTP ") + QString::number(*answer.httpStatus);
        return answer;
    }
    answer.value = parseJsonValue(reply.readAll());
    if (!answer.value)
        answer.failure = QStringLiteral("HTTP ") + QString::number(*answer.httpStatus) +
                         QStringLiteral(", body is not JSON");
    return answer;
}

} // namespace OVBasePackage
