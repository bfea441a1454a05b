#pragma once

#include "support/Fixtures.h"

#include <sndfile.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace qz::test {

// A 16-bit PCM WAV file as our writer makes it: a 44-byte header whose sizes match the file.
struct WavFile {
    std::int32_t channels = 0;
    std::int32_t sampleRate = 0;
    std::vector<std::int16_t> samples; // interleaved

    std::uint64_t frames() const { return channels > 0 ? samples.size() / channels : 0; }
};

// Throws with the reason when the file is not such a well-formed WAV file, or when libsndfile
// reads a different length from it.
inline WavFile readWav(const std::filesystem::path& path) {
    const std::vector<std::uint8_t> bytes = readBytes(path);
    const auto fail = [&](const std::string& why) { throw std::runtime_error(path.string() + ": " + why); };
    if (bytes.size() < 44) {
        fail("shorter than a header");
    }
    const auto u16 = [&](std::size_t at) { return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8); };
    const auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    const auto tag = [&](std::size_t at) { return std::string(bytes.begin() + at, bytes.begin() + at + 4); };
    if (tag(0) != "RIFF" || tag(8) != "WAVE" || tag(12) != "fmt " || tag(36) != "data") {
        fail("not the RIFF layout of a plain PCM file");
    }
    if (u32(4) != bytes.size() - 8 || u32(40) != bytes.size() - 44) {
        fail("chunk sizes do not match the file");
    }
    WavFile wav;
    wav.channels = static_cast<std::int32_t>(u16(22));
    wav.sampleRate = static_cast<std::int32_t>(u32(24));
    const std::uint32_t blockAlign = 2 * u16(22);
    if (u32(16) != 16 || u16(20) != 1 || u16(34) != 16 || u16(32) != blockAlign || u32(28) != u32(24) * blockAlign ||
        (bytes.size() - 44) % blockAlign != 0) {
        fail("not 16-bit integer PCM");
    }
    wav.samples.resize((bytes.size() - 44) / 2);
    if (!wav.samples.empty()) {
        std::memcpy(wav.samples.data(), bytes.data() + 44, bytes.size() - 44);
    }

    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        fail(std::string("libsndfile refuses it: ") + sf_strerror(nullptr));
    }
    sf_close(file);
    if (static_cast<std::uint64_t>(info.frames) != wav.frames() || info.samplerate != wav.sampleRate) {
        fail("libsndfile reads another length or rate");
    }
    return wav;
}

} // namespace qz::test
