#pragma once

namespace OVMicPackage {

// What a model suits best. Plain enum values: equality and std::hash come with the type.
enum class MicCategory { speech, music };

} // namespace OVMicPackage
