#include "decoders/rip/GsfDecoder.h"

#include "decoders/rip/MgbaLibrary.h"
#include "decoders/rip/XsfDecoder.h"

// The core structure's layout depends on the build flags: they come before any other mGBA header.
#include <mgba/flags.h>

#include <mgba-util/vfs.h>
#include <mgba/core/blip_buf.h>
#include <mgba/core/core.h>
#include <mgba/core/log.h>
#include <mgba/gba/core.h>
#include <mgba/internal/gba/gba.h>

#include <algorithm>
#include <mutex>

namespace qz {
namespace {

constexpr std::uint8_t kVersion = 0x22;
constexpr std::uint64_t kSectionHeader = 12;
constexpr std::uint64_t kCartridgeSpace = 0x2000000; // 32 MiB of cartridge address space
constexpr std::uint64_t kWorkRam = 0x40000;          // where a multiboot program runs: 256 KiB
constexpr std::size_t kCartridgeHeader = 0xC0;       // the cartridge's title, codes and checksum
constexpr std::uint32_t kMultibootBase = 0x02;       // top byte of a work-RAM entry address
constexpr std::size_t kAudioBufferSamples = 2048;
// A frame always brings sound; one that brings none a thousand times over is a machine that stopped.
constexpr int kMaxIdleFrames = 1000;

struct Channel {
    const char* name;
    std::size_t id; // mGBA's audio channel
};

constexpr Channel kChannels[] = {
    {"Onda quadra 1", 0}, {"Onda quadra 2", 1}, {"Onda", 2}, {"Rumore", 3}, {"PCM A", 4}, {"PCM B", 5},
};

// mGBA writes its log to the terminal unless given a logger; the emulated program's complaints are
// of no use to a listener.
void silenceLog() {
    static std::once_flag once;
    static mLogger silent{[](mLogger*, int, mLogLevel, const char*, va_list) {}, nullptr};
    std::call_once(once, [] { mLogSetDefaultLogger(&silent); });
}

struct CoreDeleter {
    void operator()(mCore* core) const {
        mCoreConfigDeinit(&core->config);
        core->deinit(core); // frees the core and the program's memory file with it
    }
};

// What the file and its libraries hold: the tags and one image, cartridge or work RAM.
struct Loaded {
    XsfTags tags;
    std::vector<std::uint8_t> rom;
    std::uint32_t entry = 0;
    bool hasEntry = false;

    bool multiboot() const { return entry >> 24 == kMultibootBase; }

    bool addSection(const std::uint8_t* program, std::uint64_t size) {
        if (size < kSectionHeader) {
            return false;
        }
        const std::uint64_t n = readLe32(program + 8);
        if (n > size - kSectionHeader) {
            return false;
        }
        if (!hasEntry) {
            entry = readLe32(program);
            hasEntry = true;
        }
        const std::uint64_t offset = readLe32(program + 4) & 0x1FFFFFF;
        if (offset + n > (multiboot() ? kWorkRam : kCartridgeSpace)) {
            return false;
        }
        if (rom.size() < offset + n) {
            rom.resize(offset + n);
        }
        std::copy_n(program + kSectionHeader, n, rom.begin() + static_cast<std::ptrdiff_t>(offset));
        return true;
    }
};

Loaded load(const SourceFile& source) {
    Loaded loaded;
    loadXsf(
        source, kVersion, kCartridgeSpace + kSectionHeader,
        [&](const std::uint8_t* program, std::uint64_t size, const std::uint8_t*, std::uint64_t) {
            return loaded.addSection(program, size);
        },
        loaded.tags);
    if (loaded.rom.empty()) {
        throw DecoderError("GSF senza programma");
    }
    // mGBA reads a cartridge's header straight from the image it is given, however short the image:
    // a program of a few bytes gets an empty header after it.
    if (!loaded.multiboot() && loaded.rom.size() < kCartridgeHeader) {
        loaded.rom.resize(kCartridgeHeader);
    }
    return loaded;
}

class GsfDecoder : public XsfDecoder {
public:
    GsfDecoder(Loaded loadedFile, const OutputSpec& spec)
        : XsfDecoder(spec, spec.sampleRate, loadedFile.tags), loaded(std::move(loadedFile)),
          sampleRate(spec.sampleRate) {
        describe("gsf", "GSF", "mGBA", "gba", loaded.tags);
        for (const Channel& channel : kChannels) {
            channelNames.emplace_back(channel.name);
        }
        start();
    }

protected:
    void reset() override {
        core.reset();
        samples.clear();
        samples.shrink_to_fit();
        taken = 0;

        silenceLog();
        core.reset(GBACoreCreate());
        if (!core || !core->init(core.get())) {
            core.release(); // init failed: nothing of it to free
            throw DecoderError("mGBA non parte");
        }
        // Defaults only, never the user's mGBA configuration: no BIOS, full volume.
        mCoreInitConfig(core.get(), nullptr);
        mCoreOptions options{};
        options.skipBios = true;
        options.volume = 0x100;
        options.sampleRate = static_cast<unsigned>(sampleRate);
        options.audioBuffers = kAudioBufferSamples;
        mCoreConfigLoadDefaults(&core->config, &options);
        mCoreLoadForeignConfig(core.get(), &core->config);
        core->setVideoBuffer(core.get(), video.data(), GBA_VIDEO_HORIZONTAL_PIXELS);

        VFile* file = VFileFromConstMemory(loaded.rom.data(), loaded.rom.size());
        const bool accepted =
            loaded.multiboot() ? GBALoadMB(static_cast<GBA*>(core->board), file) : core->loadROM(core.get(), file);
        if (!accepted) {
            file->close(file);
            throw DecoderError("mGBA non accetta il programma");
        }
        core->reset(core.get());
        core->setAudioBufferSize(core.get(), kAudioBufferSamples);
        for (int side = 0; side < 2; ++side) {
            blip_set_rates(core->getAudioChannel(core.get(), side), core->frequency(core.get()), sampleRate);
        }
        applyMutes();
    }

    std::uint64_t emulate(std::int16_t* out, std::uint64_t frames) override {
        int idle = 0;
        while (available() < frames && idle < kMaxIdleFrames) {
            core->runFrame(core.get());
            idle = collect() == 0 ? idle + 1 : 0;
        }
        const std::uint64_t n = std::min(frames, available());
        std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(taken), 2 * n, out);
        taken += 2 * n;
        return n;
    }

    void applyMutes() override {
        if (!core) {
            return;
        }
        for (std::size_t i = 0; i < std::size(kChannels); ++i) {
            core->enableAudioChannel(core.get(), kChannels[i].id, (muteMask >> i & 1) == 0);
        }
    }

private:
    std::uint64_t available() const { return (samples.size() - taken) / 2; }

    // Moves the frame's sound out of the core's buffers; returns the frames it brought.
    std::uint64_t collect() {
        if (taken > 0) {
            samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(taken));
            taken = 0;
        }
        blip_t* left = core->getAudioChannel(core.get(), 0);
        blip_t* right = core->getAudioChannel(core.get(), 1);
        const int count = blip_samples_avail(left);
        if (count <= 0) {
            return 0;
        }
        const std::size_t at = samples.size();
        samples.resize(at + 2 * static_cast<std::size_t>(count));
        blip_read_samples(left, samples.data() + at, count, 1);
        blip_read_samples(right, samples.data() + at + 1, count, 1);
        return static_cast<std::uint64_t>(count);
    }

    const Loaded loaded;
    const std::int32_t sampleRate;
    std::vector<color_t> video =
        std::vector<color_t>(GBA_VIDEO_HORIZONTAL_PIXELS * GBA_VIDEO_VERTICAL_PIXELS); // mGBA draws into it
    std::vector<std::int16_t> samples; // interleaved; the first `taken` values are handed on already
    std::size_t taken = 0;
    std::unique_ptr<mCore, CoreDeleter> core;
};

} // namespace

std::string_view GsfDecoderFactory::name() const {
    return "gsf";
}

std::string_view GsfDecoderFactory::description() const {
    return "mGBA: Game Boy Advance (GSF)";
}

std::int32_t GsfDecoderFactory::probe(const SourceFile& source) {
    return isXsf(source, kVersion) ? 80 : 0;
}

std::unique_ptr<Decoder> GsfDecoderFactory::open(const SourceFile& source, const OutputSpec& spec) {
    mgba::library().require();
    return std::make_unique<GsfDecoder>(load(source), spec);
}

} // namespace qz
