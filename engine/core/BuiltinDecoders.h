#pragma once

#include "core/DecoderRegistry.h"

namespace qz {

// Adds the built-in backends in their fixed order; each registry gets factories of its own.
void registerBuiltinDecoders(DecoderRegistry& registry);

} // namespace qz
