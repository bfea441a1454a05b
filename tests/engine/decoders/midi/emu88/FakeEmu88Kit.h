#pragma once

#include <cstdint>
#include <map>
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
};

// The one kit of the process; reset it at the start of each test.
FakeEmu88Kit& fakeEmu88Kit();

} // namespace qz::test
