#pragma once

#include "core/BuiltinDecoders.h"
#include "core/DecoderRegistry.h"

namespace qz::fuzz {

// The built-in backends, registered once for the whole fuzz run as an engine registers them.
inline const DecoderRegistry& builtinRegistry() {
    static DecoderRegistry instance;
    static const bool filled = (registerBuiltinDecoders(instance), true);
    (void)filled;
    return instance;
}

} // namespace qz::fuzz
