#pragma once

#include <QMap>
#include <QString>

namespace OVBasePackage {

// The running device's model: its machine identifier and a readable name from a fixed table of the phone
// and tablet identifiers the maker's apps know. A desktop has no such identifier: platform() gives the
// machine's product name (DMI) or else its processor architecture, which the table does not hold, so the
// readable name is the identifier itself. Class-level only; any thread.
class UIDeviceHardware
{
public:
    UIDeviceHardware() = delete;

    static QString platform();
    // The model table, built anew on every call (137 entries).
    static QMap<QString, QString> platformDefinitions();
    // The table's name for type, or type itself when the table has none.
    static QString platformStringForType(const QString& type);
    static QString platformString();
    static QString platformStringSimple();
    // name without its variant suffix: the text before the blank that precedes the first "(".
    static QString simplified(const QString& name);
};

} // namespace OVBasePackage
