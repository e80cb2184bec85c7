#pragma once

#include "menu/menu_configuration.h"

#include <QImage>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace OVBasePackage {

// One of the maker's other apps as the menu advertises it.
struct OtherApp
{
    QString label;       // the app's name, not translated
    QString description; // English text, its own translation key
    QString image;       // image name in the package resources
    QString appId;       // numeric store identifier
};

// The maker's other apps, in menu order.
const std::vector<OtherApp>& otherApps();

// What the built-in action rows run; each gets the menu screen.
struct MenuRowActions
{
    OVActionMenuItem::Action contactUs;
    OVActionMenuItem::Action tellAFriend;
    OVActionMenuItem::Action rateApp;
};

// The menu's two sections: its own rows and the other apps (headed by "Try our Other Apps").
struct MenuRows
{
    QList<MenuItemPtr> menuItems;
    QList<MenuItemPtr> appItems;
};

// Builds the rows from the menu's fields. An other-app row is left out when its store identifier equals the
// non-empty free or pro identifier of the running app. imageFor gives an other-app row its icon by name.
MenuRows buildMenuRows(const OVMenuConfiguration& fields, const MenuRowActions& actions,
                       const std::function<QImage(const QString&)>& imageFor);

// "<CFBundleVersion> (<CFBundleShortVersionString>)"; a value that is missing or not text reads "-".
QString appVersionText(const std::optional<QString>& bundleVersion,
                       const std::optional<QString>& shortVersion);
// Free bytes as the support mail shows them: whole MiB below 1025 MiB ("%ld Mb"), whole GiB from there
// ("%ld Gb"); "Unknown" without a value.
QString freeSpaceText(std::optional<qint64> availableBytes);
// The support data the mail body holds (plain text; four empty lines above leave room for the message).
QString supportInfoText(const QString& appVersion, const QString& device, const QString& os,
                        const QString& freeSpace);
// text followed by the app's extra contact text on lines of its own; text alone when there is none.
QString withContactInfo(const QString& text, const QString& additionalContactUsInfo);

} // namespace OVBasePackage
