#pragma once

#include <cstdint>

namespace qz::psfhost {

// What the PSF backend and its host program (quaverlark-psf-host, beside the engine) say to each
// other. The backend starts one host for each run of a program and hands it the program as one
// PS-X EXE on its standard input. The host answers with records, each a 32-bit word in the
// machine's own byte order and what it announces:
// - 1 to kMaxFrames: that many 16-bit stereo frames at 44.1 kHz follow;
// - kEnded: the emulator stopped by itself, nothing follows;
// - kRefused: the emulator did not take the program, nothing follows.
// A host that ends its answer without one of the last two has died.

inline constexpr char kProgramName[] = "quaverlark-psf-host";
inline constexpr std::uint32_t kMaxFrames = 1 << 16;
inline constexpr std::uint32_t kEnded = 0;
inline constexpr std::uint32_t kRefused = 0xFFFFFFFF;

} // namespace qz::psfhost
