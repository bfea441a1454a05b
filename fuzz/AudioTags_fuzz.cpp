#include "core/AudioTags.h"

#include <cstdio>
#include <cstdlib>

// The same bytes go to every tag reader, as a file of any kind may reach each of them.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> file(data, size);
    if (qz::id3TagSize(file) > size) {
        std::fprintf(stderr, "ID3 tag longer than the file\n");
        std::abort();
    }
    qz::readId3Tags(file);
    qz::readFlacTags(file);
    qz::readOggVorbisTags(file);
    qz::readWavTags(file);
    return 0;
}
