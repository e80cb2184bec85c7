#pragma once

namespace OVBasePackage {

class ResourceBundle;

// Registers the package's nibs (the view trees of its nib-backed views) with its bundle.
void registerPackageNibs(ResourceBundle& bundle);

} // namespace OVBasePackage
