#pragma once

#include <array>
#include <cstdint>

// The tone periods that each ZX Spectrum tracker's player writes to the chip for its notes, C-1
// first, as the trackers have them: none of them is an exact scale, and a note must sound as the
// tracker played it.
namespace qz::zx {

using ToneTable = std::array<std::uint16_t, 96>;

// Sound Tracker; Sound Tracker Pro and Fast Tracker from 1.07 on play it too.
extern const ToneTable kSoundTrackerTable;
// Pro Tracker 1: Sound Tracker's with B-2 retuned.
extern const ToneTable kProTracker1Table;
// Pro Tracker 2: Pro Tracker 1's with A#-4 retuned as well. Pro Tracker 3 kept it as its table 1;
// Global Tracker and Fast Tracker before 1.07 play it.
extern const ToneTable kProTracker2Table;
// ASC Sound Master, also played by Pro Sound Creator: 86 notes.
extern const std::array<std::uint16_t, 86> kAscSoundMasterTable;
extern const ToneTable kSqTrackerTable;
extern const ToneTable kProSoundMakerTable;
// Fast Tracker 1.07 and 1.08, for modules that choose their note table 2.
extern const ToneTable kFastTrackerTable;

// Pro Tracker 3's note table `number` (0-3, the module's choice) as the player of version 3.`version`
// has it: from 3.4 on, tables 0, 2 and 3 were retuned.
const ToneTable& proTracker3Table(int number, int version);

} // namespace qz::zx
