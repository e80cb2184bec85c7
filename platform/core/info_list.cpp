/*
 * Builds one flat map of settings in three layers: the bundled JSON resource, then the user's JSON
 * file, then environment variables, each later layer replacing values of the same name. readObject
 * turns either file into a map, and the constructor filters secrets as it applies the layers. A
 * static slot holds the process-wide list: main() builds it on first call, setMain() replaces it,
 * and reloadMain() empties it so that the next main() reads again.
 */
#include "platform/core/info_list.h"

#include "platform/core/app_paths.h"
#include "platform/core/console.h"
#include "platform/core/regular_file.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>
#include <sys/stat.h>

namespace platform {

namespace {

// Far more than any information list holds; a larger file is not read at all.
constexpr qint64 kMaxFileBytes = 1 << 20;

// Answers nothing for a missing path, unreadable bytes, more than kMaxFileBytes, or JSON whose top
// level is not an object; only a missing file goes unreported, when reportMissing is false.
std::optional<QVariantMap> readObject(const QString& path, bool reportMissing)
{
    if (!QFileInfo::exists(path)) {
        if (reportMissing)
            Console::print(QStringLiteral("Info list not found: ") + path);
        return std::nullopt;
    }
    // The user's file is opened only when it is a regular file, never blocking (a FIFO planted there would
    // stop the app); the bundled resource is no file of the file system.
    QString problem;
    std::optional<QByteArray> bytes;
    // Reading one byte past the bound is what lets the size check below catch an oversized
    // resource.
    if (path.startsWith(QLatin1Char(':'))) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            bytes = file.read(kMaxFileBytes + 1);
        else
            problem = file.errorString();
    } else {
        bytes = RegularFile::read(path, kMaxFileBytes, problem);
    }
    // The resource branch leaves problem empty when only the size is at fault, which selects the
    // "is too large" wording.
    if (!bytes || bytes->size() > kMaxFileBytes) {
        Console::print(QStringLiteral("Info list could not be read: ") + path + QLatin1Char(' ') +
                       (problem.isEmpty() ? QStringLiteral("is too large") : problem));
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        Console::print(QStringLiteral("Info list is not a JSON object, ignored: ") + path);
        return std::nullopt;
    }
    return document.object().toVariantMap();
}

// stat follows links, so the mode checked is the target's; a failed stat counts as readable by
// others, and the file is refused.
bool onlyOwnerMayRead(const QString& path)
{
    struct stat info{};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    // 0077 covers every group and other bit: 0600 and 0400 pass, 0640 fails.
    return (info.st_mode & 0077) == 0;
}

// Text is parsed only for a key whose earlier value is a bool, trimmed and case-blind: " No" gives
// false, while "maybe" stays a string, for which boolean() then answers nothing.
QVariant fromEnvironment(const QString& text, const QVariant& shipped)
{
    if (shipped.typeId() == QMetaType::Bool) {
        const QString lower = text.trimmed().toLower();
        if (lower == QLatin1String("true") || lower == QLatin1String("yes") || lower == QLatin1String("1"))
            return true;
        if (lower == QLatin1String("false") || lower == QLatin1String("no") || lower == QLatin1String("0"))
            return false;
    }
    return text;
}

std::unique_ptr<InfoList>& mainSlot()
{
    static std::unique_ptr<InfoList> slot;
    return slot;
}

} // namespace

InfoList::InfoList(const QString& resourcePath, const QString& userFilePath,
                   const QProcessEnvironment& environment)
{
    if (auto shipped = readObject(resourcePath, true)) {
        for (auto it = shipped->begin(); it != shipped->end(); ++it) {
            if (isSecretKey(it.key())) {
                Console::print(QStringLiteral("Info list resource holds a secret, ignored: ") + it.key());
                continue;
            }
            values_.insert(it.key(), it.value());
        }
    }
    if (auto user = readObject(userFilePath, false)) {
        bool holdsSecret = false;
        for (auto it = user->begin(); it != user->end(); ++it)
            holdsSecret = holdsSecret || isSecretKey(it.key());
        // One secret key is enough to drop the whole user file, its other keys included.
        if (holdsSecret && !onlyOwnerMayRead(userFilePath)) {
            Console::print(QStringLiteral("Info list ") + userFilePath +
                           QStringLiteral(" holds a key but others may read it; ignored. Run: chmod 600 ") +
                           userFilePath);
        } else {
            for (auto it = user->begin(); it != user->end(); ++it)
                values_.insert(it.key(), it.value());
        }
    }
    for (const QString& name : environment.keys()) {
        // Only names already present, or secret names, are taken, so unrelated variables stay out;
        // a secret absent from both files has no earlier value and stays a string.
        if (values_.contains(name) || isSecretKey(name))
            values_.insert(name, fromEnvironment(environment.value(name), values_.value(name)));
    }
}

const InfoList& InfoList::main()
{
    auto& slot = mainSlot();
    // References from main() stay valid only until setMain() or reloadMain() replaces the slot.
    if (!slot)
        slot = std::make_unique<InfoList>(readMain());
    return *slot;
}

InfoList InfoList::readMain()
{
    return InfoList(QStringLiteral(":/Aurivander/Info.json"),
                    AppPaths::configPath() + QStringLiteral("/Info.json"),
                    QProcessEnvironment::systemEnvironment());
}

void InfoList::setMain(InfoList list)
{
    mainSlot() = std::make_unique<InfoList>(std::move(list));
}

void InfoList::reloadMain()
{
    mainSlot().reset();
}

bool InfoList::isSecretKey(const QString& key)
{
    // Case-sensitive: "API_KEY" is secret, "api_key" is not.
    return key.endsWith(QLatin1String("_KEY"));
}

QVariant InfoList::value(const QString& key) const
{
    return values_.value(key);
}

std::optional<QString> InfoList::string(const QString& key) const
{
    const QVariant v = values_.value(key);
    // No conversion: a JSON number arrives as a double, so string() answers nothing for it.
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    return v.toString();
}

std::optional<bool> InfoList::boolean(const QString& key) const
{
    const QVariant v = values_.value(key);
    if (v.typeId() != QMetaType::Bool)
        return std::nullopt;
    return v.toBool();
}

} // namespace platform
