#include "decoders/midi/AdplugDecoder.h"

#include "core/Text.h"
#include "decoders/midi/MidiFamily.h"
#include "decoders/midi/RoutedOpl.h"

#include <adplug/adplug.h>
#include <adplug/nemuopl.h>
#include <adplug/silentopl.h>
#include <binstr.h>

#include <algorithm>
#include <cmath>
#include <list>
#include <optional>

namespace qz {
namespace {

// The listing pass stops timing a subsong here; a subsong of unknown length stops playing here.
constexpr double kListingLimitMs = 600000;
constexpr std::uint64_t kUnknownLengthSeconds = 600;

// Emulator calls are cut to this many frames, which keeps the scratch buffer small whatever is asked.
constexpr std::uint64_t kMaxFramesPerUpdate = 4096;

using Bytes = std::vector<std::uint8_t>;

std::string utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

// A MIDI file without the AdLib event is General MIDI, which the MIDI backends play; AdPlug's own
// MIDI player would take it and play nothing.
bool leftToMidiBackends(const SourceFile& file) {
    return midiFormat(file.data) && !hasAdlibMeta(file.data);
}

// AdPlug picks its players by extension, and a MIDIPlay file usually carries a MIDI file's name.
std::string adplugName(const SourceFile& file) {
    std::filesystem::path name = file.path;
    if (midiFormat(file.data) && hasAdlibMeta(file.data) && !CFileProvider::extension(utf8(name), ".mdi")) {
        name.replace_extension(".mdi");
    }
    return utf8(name);
}

std::string trimmed(const std::string& text) {
    constexpr std::string_view kBlanks = "\t\n\r ";
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos) {
        return {};
    }
    return textToUtf8(std::string_view(text).substr(first, text.find_last_not_of(kBlanks) - first + 1));
}

// Serves the song and its companion files (banks, patches) from memory, so that no player opens a
// file by itself. Companions are looked up beside the song by name, ignoring letter case.
class MemoryProvider : public CFileProvider {
public:
    MemoryProvider(const SourceFile& song, std::string name) : source(&song), adlibName(std::move(name)) {}

    binistream* open(std::string name) const override {
        if (name == adlibName || name == utf8(source->path)) {
            return streamOver(source->data);
        }
        const std::string wanted = utf8(std::filesystem::path(name).filename());
        const std::filesystem::path found = findIgnoringCase(source->path.parent_path(), wanted);
        if (found.empty()) {
            return nullptr;
        }
        try {
            companions.push_back(loadSourceFile(found).data);
        } catch (const std::exception&) {
            return nullptr;
        }
        return streamOver(companions.back());
    }

    void close(binistream* stream) const override { const std::unique_ptr<binistream> owned(stream); }

    const std::string& name() const { return adlibName; }

private:
    static binistream* streamOver(const Bytes& bytes) {
        // The stream only reads, whatever its constructor's signature suggests.
        auto stream = std::make_unique<binisstream>(const_cast<std::uint8_t*>(bytes.data()), bytes.size());
        stream->setFlag(binio::BigEndian, false);
        stream->setFlag(binio::FloatIEEE, true);
        return stream.release();
    }

    const SourceFile* source;
    std::string adlibName;
    mutable std::list<Bytes> companions; // a list, so no buffer moves while a stream reads it
};

// The first player, in AdPlug's own order, whose extension matches the name and which loads the song.
std::unique_ptr<CPlayer> loadPlayer(Copl& opl, const MemoryProvider& provider,
                                    const CPlayerDesc** description = nullptr) {
    for (const CPlayerDesc* desc : CAdPlug::players) {
        // This backend leaves Scream Tracker 3 modules to the tracker module backend.
        if (desc->filetype == "Scream Tracker 3") {
            continue;
        }
        bool matches = false;
        for (unsigned i = 0; !matches && desc->get_extension(i) != nullptr; ++i) {
            matches = CFileProvider::extension(provider.name(), desc->get_extension(i));
        }
        if (!matches) {
            continue;
        }
        std::unique_ptr<CPlayer> player(desc->factory(&opl));
        if (player && player->load(provider.name(), provider)) {
            if (description != nullptr) {
                *description = desc;
            }
            return player;
        }
    }
    return nullptr;
}

// Runs one player tick and gives the rate that times it, or none when the subsong ends there: the
// player reported its end, or its rate is 0, negative or not finite and so cannot time anything.
std::optional<float> tick(CPlayer& player) {
    if (!player.update()) {
        return std::nullopt;
    }
    const float refresh = player.getrefresh();
    if (!(refresh > 0.0f) || !std::isfinite(refresh)) {
        return std::nullopt;
    }
    return refresh;
}

// Runs ticks without rendering until limitMs have passed or the subsong ends; gives the time played.
double playTicks(CPlayer& player, double limitMs) {
    double elapsed = 0;
    while (elapsed < limitMs) {
        const std::optional<float> refresh = tick(player);
        if (!refresh) {
            break;
        }
        elapsed += 1000.0 / *refresh;
    }
    return elapsed;
}

std::uint64_t framesAt(std::int32_t rate, double ms) {
    const double frames = rate * ms / 1000.0;
    return frames < 18446744073709551615.0 ? static_cast<std::uint64_t>(frames) : UINT64_MAX;
}

class AdplugDecoder : public Decoder {
public:
    AdplugDecoder(const SourceFile& source, const OutputSpec& spec)
        : outputRate(spec.sampleRate), emulator(spec.sampleRate), router(emulator) {
        if (leftToMidiBackends(source)) {
            throw DecoderError("formato AdLib non riconosciuto");
        }
        // Players read the whole song while loading, so neither it nor its companions are kept.
        const MemoryProvider provider(source, adplugName(source));
        tunePlayer = loadPlayer(router, provider);
        if (!tunePlayer) {
            throw DecoderError("formato AdLib non riconosciuto");
        }
        trackInfo.backend = "adplug";
        trackInfo.platform = "pc";
        trackInfo.format = trimmed(tunePlayer->gettype());
        trackInfo.title = trimmed(tunePlayer->gettitle());
        trackInfo.author = trimmed(tunePlayer->getauthor());

        const std::uint32_t start = tunePlayer->getsubsong();
        listSubsongs(std::max(tunePlayer->getsubsongs(), 1u));
        for (int ch = 0; ch < RoutedOpl::kChannels; ++ch) {
            if (router.used[ch]) {
                channelList.push_back(ch);
            }
        }
        trackInfo.subsongCount = static_cast<std::int32_t>(subsongs.size());
        const auto first =
            std::find_if(subsongs.begin(), subsongs.end(), [&](const Subsong& entry) { return entry.number >= start; });
        selectSubsong(first == subsongs.end() ? 0 : static_cast<std::int32_t>(first - subsongs.begin()));
    }

    const TrackInfo& info() const override { return trackInfo; }

    void selectSubsong(std::int32_t index) override {
        const Subsong& entry = subsongs.at(index);
        tunePlayer->rewind(static_cast<int>(entry.number));
        trackInfo.currentSubsong = index;
        if (entry.lengthMs != 0) {
            trackInfo.duration = entry.lengthMs / 1000.0;
            endFrame = framesAt(outputRate, entry.lengthMs);
        } else {
            trackInfo.duration.reset();
            endFrame = static_cast<std::uint64_t>(outputRate) * kUnknownLengthSeconds;
        }
        playedFrames = 0;
        tickFrames = 0;
        ended = false;
    }

    std::uint64_t render(float* out, std::uint64_t frames) override {
        const std::uint64_t want = std::min(frames, playedFrames < endFrame ? endFrame - playedFrames : 0);
        std::uint64_t made = 0;
        while (made < want) {
            if (tickFrames <= 0) {
                const std::optional<float> refresh = ended ? std::nullopt : tick(*tunePlayer);
                if (!refresh) {
                    ended = true;
                    break;
                }
                tickFrames += static_cast<float>(outputRate) / *refresh;
            }
            // A tick renders its frames rounded up; the excess is owed by the next one.
            const std::uint64_t left = std::min(want - made, kMaxFramesPerUpdate);
            const std::uint64_t n =
                tickFrames >= static_cast<double>(left) ? left : static_cast<std::uint64_t>(std::ceil(tickFrames));
            samples.resize(std::max<std::size_t>(samples.size(), n * 2));
            emulator.update(samples.data(), static_cast<int>(n));
            std::transform(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(n * 2), out + made * 2,
                           [](short sample) { return static_cast<float>(sample) / 32768.0f; });
            tickFrames -= static_cast<double>(n);
            made += n;
        }
        playedFrames += made;
        return made;
    }

    bool canSeek() const override { return true; }

    // Replays the ticks up to the target without rendering: the emulator's registers follow the tune.
    void seek(double seconds) override {
        // Past the subsong's end nothing plays, and a tune that never ends would tick forever.
        const double target = std::min(std::max(seconds, 0.0) * 1000.0, endFrame * 1000.0 / outputRate);
        tunePlayer->rewind(static_cast<int>(subsongs.at(trackInfo.currentSubsong).number));
        const double elapsed = playTicks(*tunePlayer, target);
        ended = elapsed < target;
        const double reached = std::min(elapsed, target);
        playedFrames = framesAt(outputRate, reached);
        // The rest of the tick that spans the target is still owed: a seek into a long wait lands inside it.
        tickFrames = (elapsed - reached) * outputRate / 1000.0;
    }

    double position() const override { return static_cast<double>(playedFrames) / outputRate; }

    std::vector<std::string> channels() const override {
        std::vector<std::string> names;
        for (const int ch : channelList) {
            names.push_back("Canale " + std::to_string(ch + 1) + (router.rhythm[ch] ? " · batteria" : ""));
        }
        return names;
    }

    void setChannelMuted(std::int32_t index, bool muted) override { router.setMuted(channelList.at(index), muted); }

private:
    struct Subsong {
        std::uint32_t number;   // the player's own
        std::uint32_t lengthMs; // 0 when unknown
    };

    // Plays every subsong once through the router without sound, to time it, to see whether it
    // keys anything on and to learn the channels the tune uses. Silent subsongs are left out unless
    // all of them are.
    void listSubsongs(std::uint32_t count) {
        std::vector<Subsong> all;
        std::vector<Subsong> audible;
        for (std::uint32_t i = 0; i < count; ++i) {
            router.listing = true;
            router.keyOnCount = 0;
            tunePlayer->rewind(static_cast<int>(i));
            const double elapsed = playTicks(*tunePlayer, kListingLimitMs);
            // A single tick may be longer than anything a length can hold.
            const Subsong entry{i, static_cast<std::uint32_t>(std::min(elapsed, 4294967295.0))};
            all.push_back(entry);
            if (router.keyOnCount > 0) {
                audible.push_back(entry);
            }
        }
        router.listing = false;
        router.keyOnCount = 0;
        subsongs = audible.empty() ? all : audible;
    }

    std::int32_t outputRate;
    CNemuopl emulator;
    RoutedOpl router;
    std::unique_ptr<CPlayer> tunePlayer;
    std::vector<Subsong> subsongs;
    std::vector<int> channelList;
    std::vector<short> samples;
    double tickFrames = 0; // frames still owed to the current tick
    bool ended = false;
    std::uint64_t endFrame = 0;
    std::uint64_t playedFrames = 0;
    TrackInfo trackInfo;
};

} // namespace

std::string_view AdplugDecoderFactory::name() const {
    return "adplug";
}

std::string_view AdplugDecoderFactory::description() const {
    return "AdPlug: formati AdLib dei giochi DOS (RAD, HSC, D00, A2M, CMF, IMF, DRO, ROL, ...)";
}

std::int32_t AdplugDecoderFactory::probe(const SourceFile& source) {
    if (leftToMidiBackends(source)) {
        return 0;
    }
    CSilentopl chip;
    const MemoryProvider provider(source, adplugName(source));
    const CPlayerDesc* description = nullptr;
    if (!loadPlayer(chip, provider, &description)) {
        return 0;
    }
    return description->filetype == "Video Game Music" || description->filetype == "AdLib MIDIPlay File" ? 85 : 60;
}

std::unique_ptr<Decoder> AdplugDecoderFactory::open(const SourceFile& source, const OutputSpec& spec) {
    return std::make_unique<AdplugDecoder>(source, spec);
}

} // namespace qz
