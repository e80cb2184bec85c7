/*
 * Maps the running machine to a model name. platform() gives an identifier: the DMI product name
 * the kernel exposes under /sys. When that file cannot be opened or holds only blanks, it gives
 * the CPU architecture Qt reports instead. platformString() looks that identifier up in a map
 * built from the three constant lists below, and returns the identifier itself when there is no
 * match. platformStringSimple() then cuts a parenthesised variant off the resulting name. Every
 * call recomputes from scratch: nothing is cached and no state is shared, so the functions can be
 * called in any order.
 */
#include "menu/ui_device_hardware.h"

#include <QFile>
#include <QSysInfo>

#include <initializer_list>
#include <utility>

namespace OVBasePackage {

namespace {

using Row = std::pair<const char*, const char*>;

// Identifier-to-name rows. One name may stand under several identifiers: "iPhone9,1" and
// "iPhone9,3" both give "iPhone 7". So mapping a name back to an identifier is not unique.
constexpr Row kPhones[] = {
    {"iPhone1,1", "iPhone 1G"},
    {"iPhone1,2", "iPhone 3G"},
    {"iPhone2,1", "iPhone 3GS"},
    {"iPhone3,1", "iPhone 4 (GSM)"},
    {"iPhone3,2", "iPhone 4 (GSM Rev A)"},
    {"iPhone3,3", "iPhone 4 (CDMA)"},
    {"iPhone4,1", "iPhone 4S"},
    {"iPhone5,1", "iPhone 5 (GSM)"},
    {"iPhone5,2", "iPhone 5 (GSM+CDMA)"},
    {"iPhone5,3", "iPhone 5c (GSM)"},
    {"iPhone5,4", "iPhone 5c (GSM+CDMA)"},
    {"iPhone6,1", "iPhone 5s (GSM)"},
    {"iPhone6,2", "iPhone 5s (GSM+CDMA)"},
    {"iPhone7,1", "iPhone 6 Plus"},
    {"iPhone7,2", "iPhone 6"},
    {"iPhone8,1", "iPhone 6s"},
    {"iPhone8,2", "iPhone 6s Plus"},
    {"iPhone8,4", "iPhone SE 1st-gen"},
    {"iPhone9,1", "iPhone 7"},
    {"iPhone9,2", "iPhone 7 Plus"},
    {"iPhone9,3", "iPhone 7"},
    {"iPhone9,4", "iPhone 7 Plus"},
    {"iPhone10,1", "iPhone 8"},
    {"iPhone10,2", "iPhone 8 Plus"},
    {"iPhone10,3", "iPhone X"},
    {"iPhone10,4", "iPhone 8"},
    {"iPhone10,5", "iPhone 8 Plus"},
    {"iPhone10,6", "iPhone X"},
    {"iPhone11,2", "iPhone XS"},
    {"iPhone11,4", "iPhone XS Max"},
    {"iPhone11,6", "iPhone XS Max"},
    {"iPhone11,8", "iPhone XR"},
    {"iPhone12,1", "iPhone 11"},
    {"iPhone12,3", "iPhone 11 Pro"},
    {"iPhone12,5", "iPhone 11 Pro Max"},
    {"iPhone12,8", "iPhone SE 2nd-gen"},
    {"iPhone13,1", "iPhone 12 mini"},
    {"iPhone13,2", "iPhone 12"},
    {"iPhone13,3", "iPhone 12 Pro"},
    {"iPhone13,4", "iPhone 12 Pro Max"},
    {"iPhone14,2", "iPhone 13 Pro"},
    {"iPhone14,3", "iPhone 13 Pro Max"},
    {"iPhone14,4", "iPhone 13 mini"},
    {"iPhone14,5", "iPhone 13"},
    {"iPhone14,6", "iPhone SE 3rd-gen"},
    {"iPhone14,7", "iPhone 14"},
    {"iPhone14,8", "iPhone 14 Plus"},
    {"iPhone15,2", "iPhone 14 Pro"},
    {"iPhone15,3", "iPhone 14 Pro Max"},
};

// The rows need no particular order, because the QMap they go into sorts by key itself.
constexpr Row kPods[] = {
    {"iPod1,1", "iPod Touch 1G"}, {"iPod2,1", "iPod Touch 2G"}, {"iPod3,1", "iPod Touch 3G"},
    {"iPod4,1", "iPod Touch 4G"}, {"iPod5,1", "iPod Touch 5G"}, {"iPod7,1", "iPod Touch 6G"},
    {"iPod9,1", "iPod Touch 7G"},
};

// Tablet rows. As with phones, several identifiers can share a name: "iPad8,1" and "iPad8,2" both
// give the same 11-inch model.
constexpr Row kPads[] = {
    {"iPad1,1", "iPad 1"},
    {"iPad2,1", "iPad 2 (WiFi)"},
    {"iPad2,2", "iPad 2 (GSM)"},
    {"iPad2,3", "iPad 2 (CDMA)"},
    {"iPad2,4", "iPad 2"},
    {"iPad2,5", "iPad Mini (WiFi)"},
    {"iPad2,6", "iPad Mini (GSM)"},
    {"iPad2,7", "iPad Mini (GSM+CDMA)"},
    {"iPad3,1", "iPad 3 (WiFi)"},
    {"iPad3,2", "iPad 3 (GSM+CDMA)"},
    {"iPad3,3", "iPad 3 (GSM)"},
    {"iPad3,4", "iPad 4 (WiFi)"},
    {"iPad3,5", "iPad 4 (GSM)"},
    {"iPad3,6", "iPad 4 (GSM+CDMA)"},
    {"iPad4,1", "iPad Air (WiFi)"},
    {"iPad4,2", "iPad Air (WiFi/Cellular)"},
    {"iPad4,3", "iPad Air (China)"},
    {"iPad4,4", "iPad Mini 2nd-gen (WiFi)"},
    {"iPad4,5", "iPad Mini 2nd-gen (WiFi/Cellular)"},
    {"iPad4,6", "iPad Mini 2nd-gen (China)"},
    {"iPad4,7", "iPad Mini 3rd-gen (WiFi)"},
    {"iPad4,8", "iPad Mini 3rd-gen (WiFi/Cellular)"},
    {"iPad4,9", "iPad Mini 3rd-gen (China)"},
    {"iPad5,1", "iPad Mini 4th-gen (WiFi)"},
    {"iPad5,2", "iPad Mini 4th-gen (WiFi/Cellular)"},
    {"iPad5,3", "iPad Air 2nd-gen (WiFi)"},
    {"iPad5,4", "iPad Air 2nd-gen (WiFi/Cellular)"},
    {"iPad6,3", "iPad Pro 9.7-inch (WiFi)"},
    {"iPad6,4", "iPad Pro 9.7-inch (WiFi/Cellular)"},
    {"iPad6,7", "iPad Pro 12.9-inch 1st-gen (WiFi)"},
    {"iPad6,8", "iPad Pro 12.9-inch 1st-gen (WiFi/Cellular)"},
    {"iPad6,11", "iPad 5th-gen (WiFi)"},
    {"iPad6,12", "iPad 5th-gen (WiFi/Cellular)"},
    {"iPad7,1", "iPad Pro 12.9-inch 2nd-gen (WiFi)"},
    {"iPad7,2", "iPad Pro 12.9-inch 2nd-gen (WiFi/Cellular)"},
    {"iPad7,3", "iPad Pro 10.5-inch (WiFi)"},
    {"iPad7,4", "iPad Pro 10.5-inch (WiFi/Cellular)"},
    {"iPad7,5", "iPad 6th-gen (WiFi)"},
    {"iPad7,6", "iPad 6th-gen (WiFi/Cellular)"},
    {"iPad7,11", "iPad 7th-gen (WiFi)"},
    {"iPad7,12", "iPad 7th-gen (WiFi/Cellular)"},
    {"iPad8,1", "iPad Pro 11-inch 1st-gen (WiFi)"},
    {"iPad8,2", "iPad Pro 11-inch 1st-gen (WiFi)"},
    {"iPad8,3", "iPad Pro 11-inch 1st-gen (WiFi/Cellular)"},
    {"iPad8,4", "iPad Pro 11-inch 1st-gen (WiFi/Cellular)"},
    {"iPad8,5", "iPad Pro 12.9-inch 3rd-gen (WiFi)"},
    {"iPad8,6", "iPad Pro 12.9-inch 3rd-gen (WiFi)"},
    {"iPad8,7", "iPad Pro 12.9-inch 3rd-gen (WiFi/Cellular)"},
    {"iPad8,8", "iPad Pro 12.9-inch 3rd-gen (WiFi/Cellular)"},
    {"iPad8,9", "iPad Pro 11-inch 2nd-gen (WiFi)"},
    {"iPad8,10", "iPad Pro 11-inch 2nd-gen (WiFi/Cellular)"},
    {"iPad8,11", "iPad Pro 12.9-inch 4th-gen (WiFi)"},
    {"iPad8,12", "iPad Pro 12.9-inch 4th-gen (WiFi/Cellular)"},
    {"iPad11,1", "iPad Mini 5th-gen (WiFi)"},
    {"iPad11,2", "iPad Mini 5th-gen (WiFi/Cellular)"},
    {"iPad11,3", "iPad Air 3rd-gen (WiFi)"},
    {"iPad11,4", "iPad Air 3rd-gen (WiFi/Cellular)"},
    {"iPad11,6", "iPad 8th-gen (WiFi)"},
    {"iPad11,7", "iPad 8th-gen (WiFi/Cellular)"},
    {"iPad12,1", "iPad 9th-gen (Wifi)"},
    {"iPad12,2", "iPad 9th-gen (Wifi/Cellular)"},
    {"iPad13,1", "iPad Air 4th-gen (WiFi)"},
    {"iPad13,2", "iPad Air 4th-gen (WiFi/Cellular)"},
    {"iPad13,4", "iPad Pro 11-inch 3rd-gen (WiFi)"},
    {"iPad13,5", "iPad Pro 11-inch 3rd-gen (WiFi)"},
    {"iPad13,6", "iPad Pro 11-inch 3rd-gen (WiFi/Cellular)"},
    {"iPad13,7", "iPad Pro 11-inch 3rd-gen (WiFi/Cellular)"},
    {"iPad13,8", "iPad Pro 12.9-inch 5th-gen (WiFi)"},
    {"iPad13,9", "iPad Pro 12.9-inch 5th-gen (WiFi)"},
    {"iPad13,10", "iPad Pro 12.9-inch 5th-gen (WiFi/Cellular)"},
    {"iPad13,11", "iPad Pro 12.9-inch 5th-gen (WiFi/Cellular)"},
    {"iPad13,16", "iPad Air 5th-gen (WiFi)"},
    {"iPad13,17", "iPad Air 5th-gen (WiFi/Cellular)"},
    {"iPad13,18", "iPad 10th-gen (WiFi)"},
    {"iPad13,19", "iPad 10th-gen (WiFi/Cellular)"},
    {"iPad14,1", "iPad mini 6th-gen (WiFi)"},
    {"iPad14,2", "iPad mini 6th-gen (WiFi/Cellular)"},
    {"iPad14,3", "iPad Pro 11-inch 4th-gen (WiFi)"},
    {"iPad14,4", "iPad Pro 11-inch 4th-gen (WiFi/Cellular)"},
    {"iPad14,5", "iPad Pro 12.9-inch 6th-gen (WiFi)"},
    {"iPad14,6", "iPad Pro 12.9-inch 6th-gen (WiFi/Cellular)"},
};

// Takes the array by reference so that N is deduced and every row is walked without a separate
// count being passed.
template <std::size_t N> void add(QMap<QString, QString>& table, const Row (&rows)[N])
{
    // Both strings are converted from Latin-1. QMap::insert replaces the value of a key already
    // present, so if two lists held the same identifier, the list added later would win.
    for (const auto& [identifier, name] : rows)
        table.insert(QString::fromLatin1(identifier), QString::fromLatin1(name));
}

} // namespace

QString UIDeviceHardware::platform()
{
    // Where this file is absent or unreadable, open() fails and the architecture below is used
    // instead.
    QFile product(QStringLiteral("/sys/class/dmi/id/product_name"));
    if (product.open(QIODevice::ReadOnly)) {
        // Reads at most 256 bytes, enough for a one-line name. trimmed() removes the trailing
        // newline, so a blank file falls through to the fallback.
        const QString name = QString::fromUtf8(product.read(256)).trimmed();
        if (!name.isEmpty())
            return name;
    }
    // For example "x86_64" or "arm64". The table holds no such key, so platformString() returns it
    // unchanged.
    return QSysInfo::currentCpuArchitecture();
}

QMap<QString, QString> UIDeviceHardware::platformDefinitions()
{
    // A fresh local map on each call. Callers may change their copy without affecting later
    // lookups, at the cost of rebuilding all rows every time.
    QMap<QString, QString> table;
    add(table, kPhones);
    add(table, kPods);
    add(table, kPads);
    return table;
}

QString UIDeviceHardware::platformStringForType(const QString& type)
{
    // QMap::value with a default. "iPhone10,3" gives "iPhone X", while an unknown type such as
    // "x86_64" comes back exactly as given.
    return platformDefinitions().value(type, type);
}

QString UIDeviceHardware::platformString()
{
    // The identifier goes through the table lookup, so a desktop gets its DMI name or
    // architecture, and a listed device gets its readable name.
    return platformStringForType(platform());
}

QString UIDeviceHardware::platformStringSimple()
{
    // For example, "iPad Air (WiFi)" becomes "iPad Air", while a name with no "(" such as "iPhone
    // 6" is returned whole.
    return simplified(platformString());
}

QString UIDeviceHardware::simplified(const QString& name)
{
    // indexOf gives -1 when there is no "(" and 0 when the name starts with one. Both values take
    // the early return below.
    const qsizetype open = name.indexOf(QLatin1Char('('));
    // Nothing stands before a leading "(": there is no shorter name to give, so the name stays whole.
    if (open <= 0)
        return name;
    // Drops the "(" and the one character before it. In "iPhone 4 (GSM)" the "(" is at index 9, so
    // left(8) gives "iPhone 4". The dropped character is the blank that every parenthesised name
    // in the table has there.
    return name.left(open - 1);
}

} // namespace OVBasePackage
