#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

// A stand-in for the Roland module kit, linked into this test program in place of the engine's own
// layer. Tests say which modules exist and which have their ROM images, and read back what the
// backend handed to the kit.
namespace qz::test {

struct FakeEmu88Kit {
    std::map<std::int32_t, std::string> names;
    std::vector<std::int32_t> available;
    std::vector<std::string> romPaths;
    // Modules that are available but refuse to open, and whether no context can be made at all.
    std::set<std::int32_t> failingOpen;
    bool noContexts = false;
    // Whether the kit says it emulates modules at all.
    bool emulates = true;
    // What an open module answers for its MIDI ports.
    std::int32_t ports = 1;
    // Every call on a context as "cN what", N counting contexts from 1; consecutive renders on one
    // context add up into one line "cN render frames".
    std::vector<std::string> calls;
    int contexts = 0;
};

// The one kit of the process; reset it at the start of each test.
FakeEmu88Kit& fakeEmu88Kit();

} // namespace qz::test
