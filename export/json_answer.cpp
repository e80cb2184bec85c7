#include "export/json_answer.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace OVBasePackage {

std::optional<QJsonValue> parseJsonValue(const QByteArray& bytes, QString* why)
{
    // Wrapped in an array, a bare value becomes a document Qt accepts. "1],[2" would parse as two
    // elements, so exactly one is required.
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson("[" + bytes + "]", &error);
    if (error.error == QJsonParseError::NoError && document.isArray() && document.array().size() == 1)
        return document.array().first();
    if (why) {
        if (bytes.trimmed().isEmpty())
            *why = QStringLiteral("it is empty");
        else if (error.error == QJsonParseError::DeepNesting)
            *why = QStringLiteral("it is nested too deeply");
        else if (error.error == QJsonParseError::IllegalUTF8String)
            *why = QStringLiteral("its text is not valid UTF-8");
        else
            *why = QStringLiteral("it is not in the expected format");
    }
    return std::nullopt;
}

} // namespace OVBasePackage
