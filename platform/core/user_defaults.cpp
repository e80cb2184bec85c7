#include "platform/core/user_defaults.h"

#include "platform/core/app_paths.h"
#include "platform/core/console.h"
#include "platform/core/disk_work.h"
#include "platform/core/regular_file.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSaveFile>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>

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
            const QDateTime date =
                QDateTime::fromString(object.value(kDateTag).toString(), Qt::ISODateWithMs);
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

// Far more than the settings of this app ever take; a larger file is set aside instead of read.
constexpr qint64 kMaxFileBytes = 8 << 20;

// The text with every number that no double can hold (1e400, 1e-400) written as null, so that one such value
// loses only itself: the JSON parser refuses a whole document for it. Strings are skipped as they stand.
QByteArray withUnreadableNumbersAsNull(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size());
    bool inString = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            out.append(c);
            if (c == '\\' && i + 1 < text.size())
                out.append(text[++i]);
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
            out.append(c);
            continue;
        }
        if (c != '-' && (c < '0' || c > '9')) {
            out.append(c);
            continue;
        }
        qsizetype end = i;
        while (end < text.size() &&
               (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '-' || text[end] == '+' ||
                text[end] == '.' || text[end] == 'e' || text[end] == 'E'))
            ++end;
        const QByteArray number = text.mid(i, end - i);
        bool ok = false;
        const double value = number.toDouble(&ok);
        out.append(ok && std::isfinite(value) ? number : QByteArrayLiteral("null"));
        i = end - 1;
    }
    return out;
}

bool readJson(QIODevice& device, QVariantMap& map)
{
    if (device.size() > kMaxFileBytes)
        return false;
    const QByteArray bytes = device.read(kMaxFileBytes + 1);
    if (bytes.size() > kMaxFileBytes)
        return false;
    if (bytes.trimmed().isEmpty())
        return true;
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        document = QJsonDocument::fromJson(withUnreadableNumbersAsNull(bytes), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QVariant value = fromJson(it.value());
        if (value.isValid()) // a value that could not be read is left out; the others load
            map.insert(it.key(), value);
    }
    return true;
}

QByteArray toJsonBytes(const QVariantMap& map)
{
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it)
        object.insert(it.key(), toJson(it.value()));
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

// Reads the file. A file that is not a JSON object (or is no plain file of a sane size: reading a FIFO would
// block) is moved out of the way, so that the first write does not replace it, and reads as empty.
QVariantMap load(const QString& path)
{
    QVariantMap map;
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return map;
    QString problem;
    bool unreadable = !RegularFile::isRegular(path) || info.size() > kMaxFileBytes;
    if (!unreadable) {
        const std::optional<QByteArray> bytes = RegularFile::read(path, kMaxFileBytes, problem);
        if (!bytes) {
            Console::print(QStringLiteral("User defaults could not be read: ") + path + QLatin1Char(' ') +
                           problem);
            return map;
        }
        QBuffer buffer;
        buffer.setData(*bytes);
        buffer.open(QIODevice::ReadOnly);
        unreadable = !readJson(buffer, map);
    }
    if (!unreadable)
        return map;
    map.clear();
    const QString aside = path + QStringLiteral(".unreadable-") +
                          QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss"));
    if (QFile::rename(path, aside))
        Console::print(QStringLiteral("User defaults were not a readable JSON file; kept them as ") + aside);
    else
        Console::print(
            QStringLiteral("User defaults were not a readable JSON file and could not be moved: ") + path);
    return map;
}

std::unique_ptr<UserDefaults>& standardSlot()
{
    static std::unique_ptr<UserDefaults> slot;
    return slot;
}

template <typename T> std::optional<T> typed(const QVariant& value, std::initializer_list<int> types)
{
    for (int type : types)
        if (value.typeId() == type)
            return value.value<T>();
    return std::nullopt;
}

} // namespace

// What the main thread handed over for the file, and what is in it. The file worker writes the latest
// hand-over: a burst of changes (a slider dragged) costs one write, not one each.
struct UserDefaults::Writer
{
    QString path;
    std::mutex mutex;
    std::condition_variable wrote;
    // guarded by mutex
    QByteArray bytes;
    quint64 handed = 0;  // the version in bytes
    quint64 written = 0; // the latest version the worker is done with (written, or failed and said so)
    bool queued = false;

    // main thread
    void hand(const std::shared_ptr<Writer>& self, QByteArray latest, quint64 version)
    {
        const std::lock_guard lock(mutex);
        bytes = std::move(latest);
        handed = version;
        if (queued)
            return;
        queued = true;
        DiskWork::post([self] { self->writeLatest(); });
    }

    // the file worker
    void writeLatest()
    {
        QByteArray latest;
        quint64 version = 0;
        {
            const std::lock_guard lock(mutex);
            latest = bytes;
            version = handed;
            queued = false;
        }
        QDir().mkpath(QFileInfo(path).absolutePath());
        QSaveFile file(path);
        const bool ok =
            file.open(QIODevice::WriteOnly) && file.write(latest) == latest.size() && file.commit();
        if (!ok)
            Console::print(QStringLiteral("User defaults could not be written: ") + path + QLatin1Char(' ') +
                           file.errorString());
        {
            const std::lock_guard lock(mutex);
            written = std::max(written, version);
        }
        wrote.notify_all();
    }

    void waitFor(quint64 version)
    {
        std::unique_lock lock(mutex);
        wrote.wait(lock, [&] { return written >= version; });
    }
};

UserDefaults::UserDefaults(const QString& filePath) : writer_(std::make_shared<Writer>())
{
    writer_->path = filePath;
    values_ = load(filePath);
}

UserDefaults::~UserDefaults()
{
    flush();
}

UserDefaults& UserDefaults::standard()
{
    auto& slot = standardSlot();
    if (!slot)
        slot = std::make_unique<UserDefaults>(standardPath());
    return *slot;
}

QString UserDefaults::standardPath()
{
    // The writer makes the folder when it writes; a folder not made yet reads as no file.
    return AppPaths::configPath() + QStringLiteral("/UserDefaults.json");
}

void UserDefaults::adoptStandard(std::unique_ptr<UserDefaults> read)
{
    auto& slot = standardSlot();
    if (!slot)
        slot = std::move(read);
}

void UserDefaults::flushStandard()
{
    if (auto& slot = standardSlot())
        slot->flush();
}

void UserDefaults::resetStandard()
{
    standardSlot().reset();
}

QString UserDefaults::filePath() const
{
    return writer_->path;
}

bool UserDefaults::contains(const QString& key) const
{
    return values_.contains(key);
}

QVariant UserDefaults::value(const QString& key) const
{
    return values_.value(key);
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
        // A whole number read back as a double is an integer; QJsonValue tells whole numbers from the rest.
        constexpr qint64 kNotWhole = std::numeric_limits<qint64>::min(); // outside the range below
        const double d = v.toDouble();
        const qint64 whole = QJsonValue(d).toInteger(kNotWhole);
        if (d >= -9.2e18 && d <= 9.2e18 && whole != kNotWhole)
            return whole;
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
    set(key, v);
}

void UserDefaults::setDouble(const QString& key, double v)
{
    set(key, v);
}

void UserDefaults::setInteger(const QString& key, qint64 v)
{
    set(key, v);
}

void UserDefaults::setString(const QString& key, const QString& v)
{
    set(key, v);
}

void UserDefaults::setDate(const QString& key, const QDateTime& v)
{
    set(key, v);
}

void UserDefaults::remove(const QString& key)
{
    if (values_.remove(key) > 0)
        changed();
}

void UserDefaults::set(const QString& key, const QVariant& v)
{
    values_.insert(key, v);
    changed();
}

void UserDefaults::changed()
{
    ++version_;
    writer_->hand(writer_, toJsonBytes(values_), version_);
}

void UserDefaults::flush()
{
    writer_->waitFor(version_);
}

} // namespace platform
