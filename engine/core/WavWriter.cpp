#include "core/WavWriter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <stdexcept>

namespace qz {

namespace {

constexpr std::uint32_t kChannels = 2;
constexpr std::uint32_t kBytesPerFrame = kChannels * sizeof(std::int16_t);
constexpr std::uint32_t kHeaderBytes = 44;

// The samples go to the file as they lie in memory, which RIFF wants little-endian.
static_assert(std::endian::native == std::endian::little);

void putLe(std::array<char, kHeaderBytes>& header, std::size_t at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        header[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// RIFF sizes are 32 bits; a longer export keeps the largest size it can state, as readers expect.
std::uint32_t clampSize(std::uint64_t bytes) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes, 0xFFFFFFFF));
}

} // namespace

WavWriter::WavWriter(const std::filesystem::path& path, std::int32_t rate) : sampleRate(rate) {
    file.open(path, std::ios::binary | std::ios::out | std::ios::trunc);
    if (!file.is_open()) {
        throw std::runtime_error("impossibile creare " + path.string());
    }
    writeHeader(0);
}

WavWriter::~WavWriter() {
    if (!finished) {
        close();
    }
}

std::int16_t WavWriter::sample(float x) {
    if (x < -1.0f) {
        return -32767;
    }
    if (x > 1.0f) {
        return 32767;
    }
    if (std::isnan(x)) {
        return 0;
    }
    return static_cast<std::int16_t>(std::nearbyint(x * 32767.0f));
}

void WavWriter::write(const float* frames, std::uint64_t count) {
    samples.resize(count * kChannels);
    std::transform(frames, frames + count * kChannels, samples.begin(), sample);
    file.write(reinterpret_cast<const char*>(samples.data()),
               static_cast<std::streamsize>(samples.size() * sizeof(std::int16_t)));
    if (!file) {
        throw std::runtime_error("errore di scrittura del file WAV");
    }
    written += count;
}

void WavWriter::finish() {
    if (finished) {
        return;
    }
    finished = true;
    if (!close()) {
        throw std::runtime_error("errore di scrittura del file WAV");
    }
}

std::uint64_t WavWriter::capacity() const {
    return (0xFFFFFFFF - (kHeaderBytes - 8)) / kBytesPerFrame;
}

void WavWriter::writeHeader(std::uint64_t frames) {
    const std::uint64_t dataBytes = frames * kBytesPerFrame;
    std::array<char, kHeaderBytes> header{};
    std::copy_n("RIFF", 4, header.begin());
    putLe(header, 4, clampSize(dataBytes + kHeaderBytes - 8), 4);
    std::copy_n("WAVEfmt ", 8, header.begin() + 8);
    putLe(header, 16, 16, 4);
    putLe(header, 20, 1, 2); // integer PCM
    putLe(header, 22, kChannels, 2);
    putLe(header, 24, static_cast<std::uint32_t>(sampleRate), 4);
    putLe(header, 28, static_cast<std::uint32_t>(sampleRate) * kBytesPerFrame, 4);
    putLe(header, 32, kBytesPerFrame, 2);
    putLe(header, 34, 16, 2);
    std::copy_n("data", 4, header.begin() + 36);
    putLe(header, 40, clampSize(dataBytes), 4);
    file.write(header.data(), header.size());
}

bool WavWriter::close() {
    // A failed write leaves the stream in a failed state; the header is still worth completing.
    file.clear();
    file.seekp(0);
    writeHeader(written);
    bool good = static_cast<bool>(file);
    file.close();
    return good && !file.fail();
}

} // namespace qz
