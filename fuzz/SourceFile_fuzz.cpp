#include "support/FuzzInput.h"

#include "core/SourceFile.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

// The file as both readers see it: unpacked layer by layer, never beyond the unpacked-size ceiling.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto path = qz::fuzz::writeFile("input.bin", {data, size});
    try {
        const qz::SourceFile probed = qz::probeSourceFile(path);
        const qz::SourceFile loaded = qz::loadSourceFile(path);
        if (loaded.data.size() > qz::kMaxUnpackedSize || loaded.packers.size() > 4 || !loaded.complete()) {
            std::fprintf(stderr, "unpacked to %zu bytes through %zu layers\n", loaded.data.size(),
                         loaded.packers.size());
            std::abort();
        }
        if (probed.complete() && probed.data != loaded.data) {
            std::fprintf(stderr, "the probe and the loader unpacked the file differently\n");
            std::abort();
        }
    } catch (const std::exception&) {
        // A file that cannot be read is refused with a message.
    }
    return 0;
}
