#include "platform/core/user_defaults.h"

#include "platform/core/app_paths.h"
#include "platform/core/console.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QSettings>

#include <functional>

namespace platform {

namespace {

// Values that JSON has no type for are kept as one-member objects: {"date": "…ISO 8601…"}.
const QString kDateTag = QStringLiteral("date");

QVariant fromJson(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double:
        return value.toVariant(); // qint64 for whole numbers written as such, else double
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        if (object.size() == 1 && object.contains(kDateTag)) {
            const QDateTime date = QDateTime::fromString(object.value(kDateTag).toString(), Qt::ISODateWithMs);
            if (date.isValid())
                return date;
        }
        return object.toVariantMap();
    }
    case QJsonValue::Array:
        return value.toArray().toVariantList();
    default:
        return {};
    }
}

QJsonValue toJson(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QDateTime:
        return QJsonObject{{kDateTag, value.toDateTime().toUTC().toString(Qt::ISODateWithMs)}};
    default:
        return QJsonValue::fromVariant(value);
    }
}

bool readJson(QIODevice& device, QSettings::SettingsMap& map)
{
    const QByteArray bytes = device.readAll();
    if (bytes.trimmed().isEmpty())
        return true;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it)
        map.insert(it.key(), fromJson(it.value()));
    return true;
}

bool writeJson(QIODevice& device, const QSettings::SettingsMap& map)
{
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it)
        object.insert(it.key(), toJson(it.value()));
    return device.write(QJsonDocument(object).toJson(QJsonDocument::Indented)) >= 0;
}

QSettings::Format jsonFormat()
{
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("json"), readJson, writeJson, Qt::CaseSensitive);
    return format;
}

// Moves a file that is not a JSON object out of the way, so that the first write does not replace it.
void setAsideIfUnreadable(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        Console::print(QStringLiteral("User defaults could not be read: ") + path + QLatin1Char(' ') +
                       file.errorString());
        return;
    }
    QSettings::SettingsMap probe;
    const bool ok = readJson(file, probe);
    file.close();
    if (ok)
        return;
    const QString aside =
        path + QStringLiteral(".unreadable-") + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss"));
    if (QFile::rename(path, aside))
        Console::print(QStringLiteral("User defaults were not valid JSON; kept them as ") + aside);
    else
        Console::print(QStringLiteral("User defaults were not valid JSON and could not be moved: ") + path);
}

std::unique_ptr<UserDefaults>& standardSlot()
{
    static std::unique_ptr<UserDefaults> slot;
    return slot;
}

template <typename T>
std::optional<T> typed(const QVariant& value, std::initializer_list<int> types)
{
    for (int type : types)
        if (value.typeId() == type)
            return value.value<T>();
    return std::nullopt;
}

} // namespace

UserDefaults::UserDefaults(const QString& filePath)
{
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    setAsideIfUnreadable(filePath);
    settings_ = std::make_unique<QSettings>(filePath, jsonFormat());
}

UserDefaults::~UserDefaults() = default;

UserDefaults& UserDefaults::standard()
{
    auto& slot = standardSlot();
    if (!slot)
        slot = std::make_unique<UserDefaults>(AppPaths::config() + QStringLiteral("/UserDefaults.json"));
    return *slot;
}

void UserDefaults::resetStandard()
{
    standardSlot().reset();
}

QString UserDefaults::filePath() const
{
    return settings_->fileName();
}

bool UserDefaults::contains(const QString& key) const
{
    return settings_->contains(key);
}

QVariant UserDefaults::value(const QString& key) const
{
    return settings_->value(key);
}

std::optional<bool> UserDefaults::boolValue(const QString& key) const
{
    return typed<bool>(value(key), {QMetaType::Bool});
}

std::optional<double> UserDefaults::doubleValue(const QString& key) const
{
    return typed<double>(value(key), {QMetaType::Double, QMetaType::LongLong, QMetaType::Int});
}

std::optional<qint64> UserDefaults::integerValue(const QString& key) const
{
    const QVariant v = value(key);
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        if (d >= -9.2e18 && d <= 9.2e18 && std::equal_to<double>()(static_cast<double>(static_cast<qint64>(d)), d))
            return static_cast<qint64>(d);
        return std::nullopt;
    }
    return typed<qint64>(v, {QMetaType::LongLong, QMetaType::Int});
}

std::optional<QString> UserDefaults::stringValue(const QString& key) const
{
    return typed<QString>(value(key), {QMetaType::QString});
}

std::optional<QDateTime> UserDefaults::dateValue(const QString& key) const
{
    return typed<QDateTime>(value(key), {QMetaType::QDateTime});
}

void UserDefaults::setBool(const QString& key, bool v)
{
    settings_->setValue(key, v);
}

void UserDefaults::setDouble(const QString& key, double v)
{
    settings_->setValue(key, v);
}

void UserDefaults::setInteger(const QString& key, qint64 v)
{
    settings_->setValue(key, v);
}

void UserDefaults::setString(const QString& key, const QString& v)
{
    settings_->setValue(key, v);
}

void UserDefaults::setDate(const QString& key, const QDateTime& v)
{
    settings_->setValue(key, v);
}

void UserDefaults::remove(const QString& key)
{
    settings_->remove(key);
}

void UserDefaults::sync()
{
    settings_->sync();
    if (settings_->status() != QSettings::NoError)
        Console::print(QStringLiteral("User defaults could not be written: ") + settings_->fileName());
}

} // namespace platform
