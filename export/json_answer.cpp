#include "export/json_answer.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace OVBasePackage {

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

} // namespace OVBasePackage
