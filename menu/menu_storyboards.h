#pragma once

#include <QString>

namespace OVBasePackage {

// Registers the package's menu and promotion screens with the storyboard registry ("OVMenu" with the side
// menu as its initial screen; "OVAdvertisement" with "OskiraAdvertisement"; "OVImport" with the import
// screen). Idempotent. Main thread.
void registerMenuStoryboards();

// The resource path of the package image named name.
QString packageImagePath(const QString& name);
// The promotional video of the sibling app, in the package's resources.
QString promoVideoPath();

} // namespace OVBasePackage
