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

    static bool isSecretKey(const QString& key);

    QVariant value(const QString& key) const;
    std::optional<QString> string(const QString& key) const; // only when the value is a string
    std::optional<bool> boolean(const QString& key) const;   // only when the value is a bool

private:
    QVariantMap values_;
};

} // namespace platform
