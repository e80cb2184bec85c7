#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace platform {

// The bundle information list: values the build ships in the resource ":/Aurivander/Info.json", overlaid by
// the user's $XDG_CONFIG_HOME/Aurivander/Info.json, then by environment variables of the same names.
// Secrets (names ending in "_KEY") never ship in the resource; a user file that holds one is refused unless
// only its owner may read it (mode 0600). Problems are reported once on the console, never with a value.
// Main thread (or any thread once built: it is immutable).
class InfoList
{
public:
    InfoList(const QString& resourcePath, const QString& userFilePath, const QProcessEnvironment& environment);

    // The app's list, read on first use.
    static const InfoList& main();
    // Reads it again (tests change the environment or the user file).
    static void reloadMain();
    // The app's list as the disk and the environment hold it now. Any thread: it reads the user's file, so
    // the main thread leaves it to a worker and hands the result to setMain().
    static InfoList readMain();
    // main thread: what main() answers from now on.
    static void setMain(InfoList list);

    static bool isSecretKey(const QString& key);

    QVariant value(const QString& key) const;
    std::optional<QString> string(const QString& key) const; // only when the value is a string
    std::optional<bool> boolean(const QString& key) const;   // only when the value is a bool

private:
    QVariantMap values_;
};

} // namespace platform
