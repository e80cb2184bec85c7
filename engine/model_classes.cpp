/*
 * Defines the AudioEngineSpace constructor, which fixes its type and identifier.
 */
#include "engine/model_classes.h"

namespace Aurivander {

AudioEngineSpace::AudioEngineSpace(QString type, QString identifier)
    : type_(std::move(type)), identifier_(std::move(identifier))
{
}

} // namespace Aurivander
