#pragma once

#include <QImage>
#include <QString>

#include <functional>

namespace OVBasePackage {

// The maker's apps the import screen may offer to import from.
enum class OVImportApp {
    trevanna,           // the microphone app
    trevannamultitrack, // its multitrack edition
    polivant,           // the mastering app
};

// One row of the import screen: its text, its icon and what a tap on it does.
struct OVImportOption
{
    QString name;
    std::function<void()> action;
    QImage image;
};

} // namespace OVBasePackage
