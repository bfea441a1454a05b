#include "decoders/chip/AtariAudioDecoder.h"

#include "chips/AtariSt.h"
#include "chips/DcBlocker.h"
#include "chips/Psg.h"
#include "core/Text.h"
#include "decoders/chip/DigimixPlayer.h"
#include "decoders/chip/IceUnpacker.h"
#include "decoders/chip/SndhFile.h"
#include "decoders/chip/YmFile.h"
#include "decoders/chip/YmTrackerPlayer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <variant>

namespace qz {
namespace {

using chips::Psg;

// The ST's MFP timers, which the effects of YM files stand for: a 2.4576 MHz clock through one of
// seven predividers and a count.
constexpr double kTimerClock = 2457600;
constexpr std::array<std::uint32_t, 8> kPredividers = {0, 4, 10, 16, 50, 64, 100, 200};

// An init may run this many instructions: about twenty seconds of a real ST, enough for the
// unpacking some replays do first, and a bound on a program that never returns.
constexpr std::uint64_t kInitBudget = 20'000'000;
// A subsong of unknown length plays this long and fades out over its last seconds.
constexpr double kUnknownLength = 180.0;
constexpr double kFadeLength = 5.0;

// Larger than any tune of the ST's, well below the engine's own unpacking limit.
constexpr std::uint32_t kIceLimit = 64u << 20;

constexpr double kLowestClock = 100000;
constexpr double kHighestClock = 8000000;
constexpr std::uint32_t kHighestFrameRate = 1000;

bool startsWith(const std::vector<std::uint8_t>& bytes, std::string_view text, std::size_t at = 0) {
    return bytes.size() >= at + text.size() && std::memcmp(bytes.data() + at, text.data(), text.size()) == 0;
}

enum class Effect { None, Sid, SinusSid, SyncBuzzer, Drum };

// A timer effect of one frame: what it does, to which voice (0 to 2) and how often.
struct Coded {
    Effect effect = Effect::None;
    int voice = 0;
    double hertz = 0;
};

// One voice's running effect. Its ticks fall on output frames, counted from the tune's start.
struct Running {
    Effect effect = Effect::None;
    double period = 0; // output frames between ticks
    double nextTick = 0;
    std::uint8_t value = 0; // volume, envelope shape or drum
    std::uint32_t step = 0; // square or sine phase, or the drum's next sample
};

class AtariAudioDecoder : public Decoder {
public:
    AtariAudioDecoder(YmFile song, const OutputSpec& spec)
        : song_(std::move(song)), outputRate_(spec.sampleRate), psg_(Psg::Model::Ym2149, song_.clock, outputRate_),
          dcBlocker_(outputRate_) {
        info_.backend = "atariaudio";
        info_.format = song_.format;
        info_.platform = "atarist";
        info_.title = textToUtf8(song_.title);
        info_.author = textToUtf8(song_.author);
        totalFrames_ = frameStart(song_.frames.size());
        info_.duration = static_cast<double>(totalFrames_) / outputRate_;
        restart();
    }

    const TrackInfo& info() const override { return info_; }

    void selectSubsong(std::int32_t /*index*/) override { restart(); }

    std::uint64_t render(float* out, std::uint64_t frames) override {
        const std::uint64_t made = std::min(frames, totalFrames_ - std::min(position_, totalFrames_));
        std::uint64_t done = 0;
        while (done < made) {
            applyDueEvents();
            const std::uint64_t chunk = std::min(made - done, nextEvent() - position_);
            psg_.render(out + 2 * done, chunk);
            done += chunk;
            position_ += chunk;
        }
        dcBlocker_.process(out, made);
        return made;
    }

    bool canSeek() const override { return true; }

    // Replays the register writes of the frames before the target without sound, then plays the
    // target's frame silently up to the target, so the cost is one frame of sound at most.
    void seek(double seconds) override {
        const double t = std::min(*info_.duration, std::max(seconds, 0.0));
        const auto target = std::min(totalFrames_, static_cast<std::uint64_t>(outputRate_ * t));
        restart();
        std::uint64_t frame = target * song_.frameRate / static_cast<std::uint64_t>(outputRate_);
        while (frame > 0 && frameStart(frame) > target) {
            --frame;
        }
        while (frame + 1 < song_.frames.size() && frameStart(frame + 1) <= target) {
            ++frame;
        }
        for (std::size_t i = 0; i < frame && i < song_.frames.size(); ++i) {
            writeRegisters(song_.frames[i]);
        }
        nextFrame_ = frame;
        position_ = frameStart(frame);
        scratch_.resize(2 * (target - position_));
        render(scratch_.data(), target - position_);
        dcBlocker_.reset();
    }

    double position() const override { return static_cast<double>(position_) / outputRate_; }

    std::vector<std::string> channels() const override { return {"Voce A", "Voce B", "Voce C"}; }

    void setChannelMuted(std::int32_t index, bool muted) override {
        const std::uint32_t bit = 1u << (static_cast<std::uint32_t>(index) % 32);
        muteMask_ = muted ? muteMask_ | bit : muteMask_ & ~bit;
        psg_.setMuted(muteMask_);
    }

private:
    std::uint64_t frameStart(std::uint64_t frame) const {
        return frame * static_cast<std::uint64_t>(outputRate_) / song_.frameRate;
    }

    void restart() {
        psg_.reset();
        dcBlocker_.reset();
        running_ = {};
        nextFrame_ = 0;
        position_ = 0;
    }

    void applyDueEvents() {
        while (nextFrame_ < song_.frames.size() && frameStart(nextFrame_) <= position_) {
            applyFrame(song_.frames[nextFrame_]);
            ++nextFrame_;
        }
        for (int voice = 0; voice < Psg::kVoices; ++voice) {
            Running& r = running_[static_cast<std::size_t>(voice)];
            while (r.effect != Effect::None && r.nextTick <= static_cast<double>(position_)) {
                tick(voice, r);
                r.nextTick += r.period;
            }
        }
    }

    std::uint64_t nextEvent() const {
        std::uint64_t next = nextFrame_ < song_.frames.size() ? frameStart(nextFrame_) : totalFrames_;
        for (const Running& r : running_) {
            if (r.effect != Effect::None) {
                next = std::min(next, static_cast<std::uint64_t>(std::ceil(r.nextTick)));
            }
        }
        return std::max(next, position_ + 1);
    }

    // Registers 14 and 15 and the free high bits code the effects and are never written as such.
    void writeRegisters(const std::array<std::uint8_t, 16>& regs) {
        for (int reg = 0; reg < 13; ++reg) {
            const bool amplitude = reg >= 8 && reg <= 10;
            if (amplitude && running_[static_cast<std::size_t>(reg - 8)].effect != Effect::None) {
                continue; // the effect owns this voice's volume
            }
            if (reg == 10 && song_.version == YmFile::Version::Ym2 && (regs[10] & 0x80) != 0) {
                continue; // a drum of the replayer's own, which files do not carry
            }
            psg_.write(reg, regs[static_cast<std::size_t>(reg)]);
        }
        if (regs[13] != 0xFF) {
            psg_.write(13, regs[13]);
        }
    }

    std::array<Coded, 2> decodeEffects(const std::array<std::uint8_t, 16>& r) const {
        const auto timer = [&](std::uint8_t predivider, std::uint8_t count) {
            const std::uint32_t divide = kPredividers[predivider & 7] * count;
            return divide == 0 ? 0.0 : kTimerClock / divide;
        };
        std::array<Coded, 2> coded{};
        if (song_.version == YmFile::Version::Ym6) {
            constexpr Effect kinds[4] = {Effect::Sid, Effect::Drum, Effect::SinusSid, Effect::SyncBuzzer};
            coded[0] = {kinds[(r[1] >> 6) & 3], ((r[1] >> 4) & 3) - 1, timer(r[6] >> 5, r[14])};
            coded[1] = {kinds[(r[3] >> 6) & 3], ((r[3] >> 4) & 3) - 1, timer(r[8] >> 5, r[15])};
        } else if (song_.version == YmFile::Version::Ym4 || song_.version == YmFile::Version::Ym5) {
            coded[0] = {Effect::Sid, ((r[1] >> 4) & 3) - 1, timer(r[6] >> 5, r[14])};
            coded[1] = {Effect::Drum, ((r[3] >> 4) & 3) - 1, timer(r[8] >> 5, r[15])};
        }
        for (Coded& c : coded) {
            if (c.voice < 0 || c.hertz == 0) {
                c.effect = Effect::None;
            }
        }
        return coded;
    }

    void applyFrame(const std::array<std::uint8_t, 16>& regs) {
        std::array<const Coded*, Psg::kVoices> byVoice{};
        const std::array<Coded, 2> coded = decodeEffects(regs);
        for (const Coded& c : coded) {
            if (c.effect != Effect::None) {
                byVoice[static_cast<std::size_t>(c.voice)] = &c;
            }
        }
        for (std::size_t voice = 0; voice < byVoice.size(); ++voice) {
            Running& r = running_[voice];
            const Coded* c = byVoice[voice];
            if (c == nullptr) {
                if (r.effect != Effect::Drum) {
                    r.effect = Effect::None; // a drum plays to its end, the others last a frame
                }
                continue;
            }
            const std::uint8_t amplitude = regs[8 + voice];
            const std::uint8_t value = c->effect == Effect::Drum ? amplitude & 0x1F : amplitude & 0x0F;
            if (c->effect == Effect::Drum && value >= song_.drums.size()) {
                r.effect = Effect::None;
                continue;
            }
            // A drum starts again whenever it is coded; the other effects keep their phase.
            if (c->effect == Effect::Drum || r.effect != c->effect) {
                r = {c->effect, 0, static_cast<double>(position_), value, 0};
                if (c->effect == Effect::SyncBuzzer) {
                    psg_.write(8 + static_cast<int>(voice), 0x10);
                }
            }
            r.value = value;
            r.period = outputRate_ / c->hertz;
        }
        writeRegisters(regs);
    }

    void tick(int voice, Running& r) {
        const int amplitude = 8 + voice;
        switch (r.effect) {
        case Effect::Sid:
            psg_.write(amplitude, (r.step++ & 1) == 0 ? r.value : 0);
            break;
        case Effect::SinusSid: {
            const double wave = (1 + std::sin(2 * std::numbers::pi * (r.step++ & 7) / 8)) / 2;
            psg_.write(amplitude, static_cast<std::uint8_t>(std::lround(r.value * wave)));
            break;
        }
        case Effect::SyncBuzzer:
            psg_.write(13, r.value);
            break;
        case Effect::Drum: {
            const std::vector<std::uint8_t>& drum = song_.drums[r.value];
            if (r.step < drum.size()) {
                psg_.write(amplitude, drum[r.step++]);
            } else {
                r.effect = Effect::None;
            }
            break;
        }
        case Effect::None:
            break;
        }
    }

    YmFile song_;
    std::int32_t outputRate_;
    Psg psg_;
    chips::DcBlocker dcBlocker_;
    std::array<Running, Psg::kVoices> running_{};
    std::uint32_t muteMask_ = 0;
    std::uint64_t totalFrames_ = 0;
    std::uint64_t position_ = 0; // output frames since the start
    std::size_t nextFrame_ = 0;  // the next frame of the file to apply
    std::vector<float> scratch_;
    TrackInfo info_;
};

// A YM Digimix or YM Tracker tune: no chip voices, only samples, which the fourth channel
// "Campioni" carries; the chip's three voices are listed as in every YM tune and stay silent.
template <class Player> class SampledYmDecoder : public Decoder {
public:
    SampledYmDecoder(Player player, const OutputSpec& spec, std::string format, const std::string& title,
                     const std::string& author)
        : player_(std::move(player)), outputRate_(spec.sampleRate) {
        info_.backend = "atariaudio";
        info_.format = std::move(format);
        info_.platform = "atarist";
        info_.title = textToUtf8(title);
        info_.author = textToUtf8(author);
        info_.duration = static_cast<double>(player_.totalFrames()) / outputRate_;
    }

    const TrackInfo& info() const override { return info_; }

    void selectSubsong(std::int32_t /*index*/) override { player_.seek(0); }

    std::uint64_t render(float* out, std::uint64_t frames) override {
        const std::uint64_t made = std::min(frames, player_.totalFrames() - player_.position());
        player_.render(out, made);
        if ((muteMask_ & kSamples) != 0) {
            std::fill(out, out + 2 * made, 0.0f);
        }
        return made;
    }

    bool canSeek() const override { return true; }

    void seek(double seconds) override {
        const double t = std::min(*info_.duration, std::max(seconds, 0.0));
        player_.seek(static_cast<std::uint64_t>(outputRate_ * t));
    }

    double position() const override { return static_cast<double>(player_.position()) / outputRate_; }

    std::vector<std::string> channels() const override { return {"Voce A", "Voce B", "Voce C", "Campioni"}; }

    void setChannelMuted(std::int32_t index, bool muted) override {
        const std::uint32_t bit = 1u << (static_cast<std::uint32_t>(index) % 32);
        muteMask_ = muted ? muteMask_ | bit : muteMask_ & ~bit;
    }

private:
    static constexpr std::uint32_t kSamples = 1u << 3;

    Player player_;
    std::int32_t outputRate_;
    std::uint32_t muteMask_ = 0;
    TrackInfo info_;
};

// An SNDH program on the emulated ST: its init routine with the subsong number, then its play
// routine at the rate its header names.
class SndhDecoder : public Decoder {
public:
    SndhDecoder(SndhFile file, const OutputSpec& spec)
        : file_(std::move(file)), outputRate_(spec.sampleRate),
          machine_(std::make_unique<chips::AtariSt>(static_cast<double>(outputRate_))) {
        info_.backend = "atariaudio";
        info_.format = "SNDH";
        info_.platform = "atarist";
        info_.title = textToUtf8(file_.title);
        info_.author = textToUtf8(file_.composer);
        info_.subsongCount = file_.subsongs;
        startSubsong(std::clamp(file_.defaultSubsong, 1, file_.subsongs) - 1);
    }

    const TrackInfo& info() const override { return info_; }

    // A replay that failed to start leaves the machine half set up: the track ends there.
    void selectSubsong(std::int32_t index) override {
        try {
            startSubsong(index);
        } catch (const DecoderError&) {
            ended_ = true;
            throw;
        }
    }

    std::uint64_t render(float* out, std::uint64_t frames) override {
        const std::uint64_t made = ended_ ? 0 : std::min(frames, totalFrames_ - std::min(rendered_, totalFrames_));
        if (made == 0) {
            return 0;
        }
        try {
            machine_->render(out, made);
        } catch (const std::runtime_error& error) {
            ended_ = true;
            throw DecoderError(std::string("il replayer si è fermato: ") + error.what());
        }
        if (unknownLength_) {
            const auto fade = static_cast<std::uint64_t>(outputRate_ * kFadeLength);
            const std::uint64_t fadeStart = totalFrames_ - fade;
            for (std::uint64_t k = 0; k < made; ++k) {
                const std::uint64_t i = rendered_ + k;
                if (i >= fadeStart) {
                    const float gain = static_cast<float>(totalFrames_ - i) / static_cast<float>(fade);
                    out[2 * k] *= gain;
                    out[2 * k + 1] *= gain;
                }
            }
        }
        rendered_ += made;
        return made;
    }

    bool canSeek() const override { return true; }

    void seek(double seconds) override {
        const double t = std::min(*info_.duration, std::max(seconds, 0.0));
        const auto target = static_cast<std::uint64_t>(outputRate_ * t);
        if (target < rendered_) {
            startSubsong(info_.currentSubsong);
        }
        if (rendered_ < target && !ended_) {
            scratch_.resize(2 * (target - rendered_));
            const std::uint64_t from = rendered_;
            render(scratch_.data(), target - from);
        }
        rendered_ = target;
    }

    double position() const override { return static_cast<double>(rendered_) / outputRate_; }

    std::vector<std::string> channels() const override { return {"Voce A", "Voce B", "Voce C", "DAC STE"}; }

    void setChannelMuted(std::int32_t index, bool muted) override {
        const std::uint32_t bit = 1u << (static_cast<std::uint32_t>(index) % 32);
        muteMask_ = muted ? muteMask_ | bit : muteMask_ & ~bit;
        machine_->setMuted(muteMask_);
    }

private:
    void startSubsong(std::int32_t index) {
        machine_->boot(file_.program);
        const std::string error =
            machine_->call(chips::AtariSt::kLoadAddress, static_cast<std::uint32_t>(index + 1), kInitBudget);
        if (!error.empty()) {
            throw DecoderError("il replayer non parte: " + error);
        }
        machine_->startReplay(chips::AtariSt::kLoadAddress + 8, file_.rate);
        machine_->setMuted(muteMask_);
        ended_ = false;
        info_.currentSubsong = index;
        const double seconds = file_.duration(index + 1);
        unknownLength_ = seconds <= 0;
        totalFrames_ = static_cast<std::uint64_t>(outputRate_ * (unknownLength_ ? kUnknownLength : seconds));
        info_.duration = static_cast<double>(totalFrames_) / outputRate_;
        rendered_ = 0;
    }

    SndhFile file_;
    std::int32_t outputRate_;
    std::unique_ptr<chips::AtariSt> machine_;
    std::uint32_t muteMask_ = 0;
    std::uint64_t totalFrames_ = 0;
    bool unknownLength_ = false;
    std::uint64_t rendered_ = 0; // frames since the subsong started
    bool ended_ = false;         // the replay failed: nothing more to render
    std::vector<float> scratch_;
    TrackInfo info_;
};

} // namespace

std::string_view AtariAudioDecoderFactory::name() const {
    return "atariaudio";
}

std::string_view AtariAudioDecoderFactory::description() const {
    return "Atari ST: programmi SNDH su un 68000 emulato e brani YM (da YM2 a YM6, anche compressi LHA) su un "
           "YM2149 emulato";
}

// Only the first 22 bytes and the name are looked at.
std::int32_t AtariAudioDecoderFactory::probe(const SourceFile& source) {
    const std::vector<std::uint8_t>& bytes = source.data;
    if (bytes.size() <= 16) {
        return 0;
    }
    if (bytes[0] == 0x60 && startsWith(bytes, "SNDH", 12)) {
        return 80;
    }
    if (startsWith(bytes, "LeOnArD!", 4)) {
        return 80;
    }
    if (startsWith(bytes, "YM2!") || startsWith(bytes, "YM3!") || startsWith(bytes, "YM3b")) {
        return 80;
    }
    if (bytes.size() >= 22 && bytes[0] != 0 && startsWith(bytes, "-lh5-", 2) && bytes[20] == 0 &&
        asciiLower(source.path.extension().string()) == ".ym") {
        return 80;
    }
    return startsWith(bytes, "ICE!") || startsWith(bytes, "Ice!") ? 50 : 0;
}

std::unique_ptr<Decoder> AtariAudioDecoderFactory::open(const SourceFile& source, const OutputSpec& spec) {
    // One layer only: what is still packed after it is not a tune.
    std::optional<std::vector<std::uint8_t>> unpacked;
    if (isIcePacked(source.data)) {
        unpacked = unpackIce(source.data, kIceLimit);
        if (!unpacked) {
            throw DecoderError("non è un file SNDH o YM valido: il contenuto compresso con ICE è danneggiato");
        }
    }
    const std::vector<std::uint8_t>& data = unpacked ? *unpacked : source.data;
    if (std::optional<SndhFile> sndh = readSndhFile(data)) {
        if (sndh->program.size() > chips::AtariSt::kProgramLimit) {
            throw DecoderError("il programma SNDH non entra nella memoria dell'Atari ST");
        }
        return std::make_unique<SndhDecoder>(std::move(*sndh), spec);
    }
    std::optional<YmSong> song = readYmSong(data);
    if (!song) {
        throw DecoderError("non è un file YM valido");
    }
    if (auto* mix = std::get_if<YmDigimix>(&*song)) {
        const std::string title = mix->title;
        const std::string author = mix->author;
        return std::make_unique<SampledYmDecoder<DigimixPlayer>>(DigimixPlayer(std::move(*mix), spec.sampleRate), spec,
                                                                 "YM Digimix", title, author);
    }
    if (auto* tracker = std::get_if<YmTracker>(&*song)) {
        if (tracker->frameRate == 0 || tracker->frameRate > kHighestFrameRate) {
            throw DecoderError("frequenza dei frame non valida: " + std::to_string(tracker->frameRate) + " Hz");
        }
        const std::string format = "YM Tracker " + std::to_string(tracker->version);
        const std::string title = tracker->title;
        const std::string author = tracker->author;
        return std::make_unique<SampledYmDecoder<YmTrackerPlayer>>(
            YmTrackerPlayer(std::move(*tracker), spec.sampleRate), spec, format, title, author);
    }
    YmFile& dump = std::get<YmFile>(*song);
    if (dump.clock < kLowestClock || dump.clock > kHighestClock) {
        throw DecoderError("clock del YM2149 fuori dai limiti: " + std::to_string(std::llround(dump.clock)) + " Hz");
    }
    if (dump.frameRate == 0 || dump.frameRate > kHighestFrameRate) {
        throw DecoderError("frequenza dei frame non valida: " + std::to_string(dump.frameRate) + " Hz");
    }
    return std::make_unique<AtariAudioDecoder>(std::move(dump), spec);
}

} // namespace qz
