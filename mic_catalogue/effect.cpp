/*
 * Holds one effect's name; the constructor moves the given name in.
 */
#include "mic_catalogue/effect.h"

#include <utility>

namespace OVMicPackage {

Effect::Effect(QString effectName) : name(std::move(effectName)) {}

} // namespace OVMicPackage
