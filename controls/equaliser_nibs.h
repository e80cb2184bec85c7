#pragma once

namespace OVBasePackage {

class ResourceBundle;

// Registers the view trees of the equaliser editor and its band control ("OVCustomEffectView",
// "OVSliderView") with the package's bundle.
void registerEqualiserNibs(ResourceBundle& bundle);

} // namespace OVBasePackage
