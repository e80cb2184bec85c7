#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

namespace platform {

// The user-defaults store: typed values under string keys, kept in a JSON file, so that a bool stays a bool,
// a number a number, a string a string and a date a date across restarts. The values live in memory; each
// change is handed to the app's file worker (platform::DiskWork), which replaces the file atomically with the
// latest values: a disk that stands still never holds the window, and a burst of changes costs one write. A
// failed write is said on the console; the values stay and the next change writes them all. Reads of a
// missing key or of a value of another type give nullopt. A file that is not a JSON object is moved aside
// (reported once on the console) and the store starts empty, so nothing the user stored is overwritten. Main
// thread only.
class UserDefaults
{
public:
    explicit UserDefaults(const QString& filePath);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The app's store: config()/UserDefaults.json, read on first use unless adoptStandard() gave it. Tests
    // may replace it with resetStandard() after changing the XDG variables.
    static UserDefaults& standard();
    static void resetStandard();
    // The app's store's file; touches no disk. Any thread.
    static QString standardPath();
    // What standard() answers from now on, unless it was already made (then that one, and whatever was
    // changed in it, stays): a start reads the store on a worker (the constructor reads the file) and hands
    // it over here, so the main thread never waits on the disk for it.
    static void adoptStandard(std::unique_ptr<UserDefaults> read);
    // Waits until every change of standard() so far is in the file, when it has been made: for the end of the
    // process.
    static void flushStandard();

    QString filePath() const;

    bool contains(const QString& key) const;
    QVariant value(const QString& key) const;
    std::optional<bool> boolValue(const QString& key) const;
    std::optional<double> doubleValue(const QString& key) const;  // any number
    std::optional<qint64> integerValue(const QString& key) const; // a whole number
    std::optional<QString> stringValue(const QString& key) const;
    std::optional<QDateTime> dateValue(const QString& key) const;

    void setBool(const QString& key, bool value);
    void setDouble(const QString& key, double value);
    void setInteger(const QString& key, qint64 value);
    void setString(const QString& key, const QString& value);
    void setDate(const QString& key, const QDateTime& value);
    void remove(const QString& key);
    // Waits until every change so far is in the file (or failed and was said): for the end of the process
    // (the destructor flushes) and tests.
    void flush();

private:
    struct Writer;

    void set(const QString& key, const QVariant& value);
    void changed();

    QVariantMap values_;
    quint64 version_ = 0; // changes made
    std::shared_ptr<Writer> writer_;
};

} // namespace platform
