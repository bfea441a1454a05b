#include "decoders/chip/GmeDecoder.h"

#include <gme/gme.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace qz {
namespace {

struct EmuDeleter {
    void operator()(Music_Emu* emu) const { gme_delete(emu); }
};

struct InfoDeleter {
    void operator()(gme_info_t* info) const { gme_free_info(info); }
};

// game-music-emu 0.6.3 knows no per-track fade length and always fades over this long.
constexpr int kFadeMs = 8000;

// Large requests are played in pieces so that the sample count stays an int and the buffer bounded.
constexpr std::uint64_t kMaxFramesPerPlay = 16384;

std::string platformOf(std::string_view extension) {
    if (extension == "NSF" || extension == "NSFE") {
        return "nes";
    }
    if (extension == "SPC") {
        return "snes";
    }
    if (extension == "GBS") {
        return "gameboy";
    }
    if (extension == "VGM" || extension == "VGZ" || extension == "GYM") {
        return "sega";
    }
    if (extension == "HES") {
        return "pcengine";
    }
    if (extension == "SAP") {
        return "atari8";
    }
    if (extension == "AY") {
        return "zxspectrum";
    }
    return "msx";
}

std::string text(const char* value) {
    return value != nullptr ? value : "";
}

// The engine unpacks gzip itself, within its bounds; a gzip stream still here is damaged or hostile,
// and the library would inflate it whole, however large, before finding out.
bool isGzip(const SourceFile& source) {
    return source.data.size() >= 2 && source.data[0] == 0x1F && source.data[1] == 0x8B;
}

class GmeDecoder : public Decoder {
public:
    GmeDecoder(const SourceFile& source, const OutputSpec& spec) {
        if (isGzip(source)) {
            throw DecoderError("flusso gzip danneggiato");
        }
        Music_Emu* emu = nullptr;
        const gme_err_t error =
            gme_open_data(source.data.data(), static_cast<long>(source.data.size()), &emu, spec.sampleRate);
        emu_.reset(emu);
        if (error != nullptr) {
            throw DecoderError(error);
        }
        gme_enable_accuracy(emu_.get(), 1);

        const gme_type_t type = gme_type(emu_.get());
        info_.backend = "gme";
        info_.format = text(gme_type_extension(type));
        info_.player = text(gme_type_system(type));
        info_.platform = platformOf(info_.format);
        info_.subsongCount = std::max(gme_track_count(emu_.get()), 1);
        selectSubsong(0);
    }

    const TrackInfo& info() const override { return info_; }

    void selectSubsong(std::int32_t index) override {
        if (const gme_err_t error = gme_start_track(emu_.get(), index)) {
            throw DecoderError(error);
        }
        rendered_ = false;
        info_.currentSubsong = index;

        gme_info_t* raw = nullptr;
        const gme_err_t error = gme_track_info(emu_.get(), &raw, index);
        const std::unique_ptr<gme_info_t, InfoDeleter> track(raw);
        if (error != nullptr || track == nullptr) {
            return; // the previous track's details and fade stay
        }
        const std::string song = text(track->song);
        info_.title = song.empty() ? text(track->game) : song;
        info_.author = text(track->author);
        const std::string system = text(track->system);
        if (system.find("Sega") != std::string::npos) {
            info_.player = system;
            info_.platform = "sega";
        }
        gme_set_fade(emu_.get(), track->play_length);
        info_.duration =
            (static_cast<std::int64_t>(track->play_length) + kFadeMs) / 1000.0; // an NSFE time can be INT_MAX
    }

    std::uint64_t render(float* out, std::uint64_t frames) override {
        if (gme_track_ended(emu_.get()) != 0) {
            return 0;
        }
        rendered_ = true;
        for (std::uint64_t done = 0; done < frames;) {
            const std::uint64_t piece = std::min(frames - done, kMaxFramesPerPlay);
            const std::size_t count = static_cast<std::size_t>(piece * 2);
            if (samples_.size() < count) {
                samples_.resize(count);
            }
            if (gme_play(emu_.get(), static_cast<int>(count), samples_.data()) != nullptr) {
                return 0;
            }
            float* target = out + done * 2;
            for (std::size_t i = 0; i < count; ++i) {
                target[i] = static_cast<float>(samples_[i]) / 32768.0f;
            }
            done += piece;
        }
        return frames;
    }

    bool canSeek() const override { return true; }

    // Never past the end of the fade: the track ends there.
    void seek(double seconds) override {
        const double end = info_.duration ? 1000.0 * *info_.duration : static_cast<double>(INT_MAX);
        const double ms = std::min({std::round(1000.0 * std::max(seconds, 0.0)), end, static_cast<double>(INT_MAX)});
        gme_seek(emu_.get(), static_cast<int>(ms));
    }

    double position() const override { return gme_tell(emu_.get()) / 1000.0; }

    std::vector<std::string> channels() const override {
        std::vector<std::string> names;
        for (int i = 0; i < gme_voice_count(emu_.get()); ++i) {
            names.push_back(text(gme_voice_name(emu_.get(), i)));
        }
        return names;
    }

    void setChannelMuted(std::int32_t index, bool muted) override {
        if (index < 0 || index >= 32) {
            return;
        }
        const std::uint32_t bit = 1u << index;
        muteMask_ = muted ? (muteMask_ | bit) : (muteMask_ & ~bit);
        gme_mute_voice(emu_.get(), index, muted ? 1 : 0);
        // With a voice muted the rest may fall silent; the track must still run to its fade.
        gme_ignore_silence(emu_.get(), muteMask_ != 0 ? 1 : 0);
        // The library renders ahead when a track starts: restart so the mute holds from the first frame.
        if (gme_tell(emu_.get()) == 0 && !rendered_) {
            selectSubsong(info_.currentSubsong);
        }
    }

private:
    std::unique_ptr<Music_Emu, EmuDeleter> emu_;
    std::uint32_t muteMask_ = 0;
    bool rendered_ = false; // render called since the track last started
    std::vector<short> samples_;
    TrackInfo info_;
};

} // namespace

std::string_view GmeDecoderFactory::name() const {
    return "gme";
}

std::string_view GmeDecoderFactory::description() const {
    return "game-music-emu: console (NSF, SPC, GBS, VGM/VGZ, HES, KSS, AY, SAP, GYM)";
}

std::int32_t GmeDecoderFactory::probe(const SourceFile& source) {
    if (isGzip(source)) {
        return 0;
    }
    if (source.data.size() >= 4 && *gme_identify_header(source.data.data()) != '\0') {
        return 80;
    }
    const std::u8string fileName = source.path.filename().u8string();
    const std::string name(fileName.begin(), fileName.end());
    return gme_identify_extension(name.c_str()) != nullptr ? 30 : 0;
}

std::unique_ptr<Decoder> GmeDecoderFactory::open(const SourceFile& source, const OutputSpec& spec) {
    return std::make_unique<GmeDecoder>(source, spec);
}

} // namespace qz
