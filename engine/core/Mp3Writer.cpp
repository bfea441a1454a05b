#include "core/Mp3Writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <utility>

namespace qz {

namespace {

// LAME's worst case for a block is 1.25 bytes a frame and 7200 more; blocks are kept small enough
// for its int arguments.
constexpr std::uint64_t kBlockFrames = 4096;
constexpr std::size_t kFlushBytes = 7200;

std::runtime_error writeError() {
    return std::runtime_error("errore di scrittura del file MP3");
}

} // namespace

std::vector<unsigned short> mp3TagText(std::string_view utf8) {
    std::vector<unsigned short> units;
    if (utf8.empty()) {
        return units;
    }
    units.push_back(0xFEFF);
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto byte = [&](std::size_t k) {
            return static_cast<std::uint32_t>(static_cast<unsigned char>(utf8[i + k]));
        };
        const std::uint32_t lead = byte(0);
        const std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (utf8.size() - i < length) {
            break;
        }
        std::uint32_t code = 0;
        switch (length) {
        case 1:
            code = lead;
            break;
        case 2:
            code = (lead & 0x1F) << 6 | (byte(1) & 0x3F);
            break;
        case 3:
            code = (lead & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
            break;
        default:
            code = (lead & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F);
            break;
        }
        if (code <= 0xFFFF) {
            units.push_back(static_cast<unsigned short>(code));
        } else {
            const std::uint32_t v = code - 0x10000;
            units.push_back(static_cast<unsigned short>(0xD800 + (v >> 10)));
            units.push_back(static_cast<unsigned short>(0xDC00 + (v & 0x3FF)));
        }
        i += length;
    }
    units.push_back(0);
    return units;
}

Mp3Writer::Mp3Writer(const std::filesystem::path& path, std::int32_t sampleRate, const FileTags& tags)
    : encoder(lame_init()) {
    if (!encoder) {
        throw std::runtime_error("impossibile avviare l'encoder MP3");
    }
    lame_global_flags* lame = encoder.get();
    lame_set_in_samplerate(lame, sampleRate);
    lame_set_num_channels(lame, 2);
    lame_set_VBR(lame, vbr_default);
    lame_set_VBR_quality(lame, 0.0f);
    id3tag_init(lame);
    id3tag_add_v2(lame);
    const std::pair<const char*, std::string_view> frames[] = {
        {"TIT2", tags.title}, {"TPE1", tags.artist}, {"TALB", tags.album}, {"TSSE", "quaverlark"}};
    for (const auto& [id, text] : frames) {
        const std::vector<unsigned short> units = mp3TagText(text);
        if (!units.empty()) {
            id3tag_set_textinfo_utf16(lame, id, units.data());
        }
    }
    lame_set_write_id3tag_automatic(lame, 0);
    if (lame_init_params(lame) < 0) {
        throw std::runtime_error("parametri MP3 non validi per " + std::to_string(sampleRate) + " Hz");
    }

    file.open(path, std::ios::binary | std::ios::out | std::ios::trunc);
    if (!file.is_open()) {
        throw std::runtime_error("impossibile creare " + path.string());
    }
    try {
        std::vector<unsigned char> tag(lame_get_id3v2_tag(lame, nullptr, 0));
        const std::size_t size = lame_get_id3v2_tag(lame, tag.data(), tag.size());
        put(tag.data(), std::min(size, tag.size()));
        audioStart = file.tellp();
    } catch (...) {
        // Nobody else knows the file was created: a writer that never came to be leaves nothing.
        file.close();
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        throw;
    }
}

void Mp3Writer::write(const float* frames, std::uint64_t count) {
    while (count > 0) {
        const std::uint64_t n = std::min(count, kBlockFrames);
        encode(frames, static_cast<int>(n));
        frames += 2 * n;
        count -= n;
    }
}

void Mp3Writer::encode(const float* frames, int count) {
    const std::size_t samples = 2 * static_cast<std::size_t>(count);
    if (!std::all_of(frames, frames + samples, [](float x) { return std::isfinite(x); })) {
        finite.assign(frames, frames + samples);
        for (float& x : finite) {
            if (!std::isfinite(x)) {
                x = std::isnan(x) ? 0.0f : std::copysign(1.0f, x);
            }
        }
        frames = finite.data();
    }
    bytes.resize(static_cast<std::size_t>(count) * 5 / 4 + kFlushBytes);
    const int result = lame_encode_buffer_interleaved_ieee_float(encoder.get(), frames, count, bytes.data(),
                                                                 static_cast<int>(bytes.size()));
    if (result < 0) {
        throw std::runtime_error("errore dell'encoder MP3 (" + std::to_string(result) + ")");
    }
    put(bytes.data(), static_cast<std::size_t>(result));
}

std::uint64_t Mp3Writer::capacity() const {
    return UINT64_MAX;
}

void Mp3Writer::finish() {
    if (finished) {
        return;
    }
    finished = true;
    lame_global_flags* lame = encoder.get();
    bytes.resize(kFlushBytes);
    const int flushed = lame_encode_flush(lame, bytes.data(), static_cast<int>(bytes.size()));
    if (flushed > 0) {
        put(bytes.data(), static_cast<std::size_t>(flushed));
    }

    std::array<unsigned char, 128> v1{};
    const std::size_t v1Size = lame_get_id3v1_tag(lame, v1.data(), v1.size());
    put(v1.data(), std::min(v1Size, v1.size()));

    std::vector<unsigned char> info(lame_get_lametag_frame(lame, nullptr, 0));
    if (!info.empty()) {
        const std::size_t size = lame_get_lametag_frame(lame, info.data(), info.size());
        file.seekp(audioStart);
        put(info.data(), std::min(size, info.size()));
    }
    file.close();
    if (file.fail()) {
        throw writeError();
    }
}

void Mp3Writer::put(const unsigned char* data, std::size_t size) {
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!file) {
        throw writeError();
    }
}

} // namespace qz
