#include "decoders/midi/Emu88Decoder.h"

#include "decoders/midi/Emu88Kit.h"
#include "decoders/midi/MidiFamily.h"
#include "decoders/midi/SequencedMidiDecoder.h"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <optional>

namespace qz {
namespace {

struct ContextDeleter {
    void operator()(emu88_context* context) const { emu88_free_context(context); }
};
using Context = std::unique_ptr<emu88_context, ContextDeleter>;

// Guards preferredDevice and the idle contexts, and serialises every kit call that touches the kit's
// shared state.
std::mutex globalMutex;
std::string preferredDevice;

// One idle context per module: starting an emulated module is slow. Built on first use, so that at
// exit the contexts go before any kit state that was built earlier.
std::map<std::int32_t, Context>& idleContexts() {
    static std::map<std::int32_t, Context> contexts;
    return contexts;
}

// Kit device ids in the order modules are listed and tried.
constexpr std::int32_t kGsOrder[] = {4, 2, 1, 0, 3, 5, 6, 11, 10, 7, 16, 8, 9, 15, 12, 13};
constexpr std::int32_t kLaOrder[] = {21, 18, 22, 17, 23};

// MIDI travels at 31250 baud, ten bits a byte.
constexpr double kWireBytesPerSecond = 3125;

// The caller holds globalMutex.
std::vector<RolandDevice> listDevices() {
    std::vector<RolandDevice> list;
    auto append = [&list](std::int32_t id, bool la) {
        if (const char* name = emu88_get_device_name(id)) {
            list.push_back({id, name, la, emu88_is_device_available(id) != 0});
        }
    };
    for (const std::int32_t id : kGsOrder) {
        append(id, false);
    }
    for (const std::int32_t id : kLaOrder) {
        append(id, true);
    }
    return list;
}

std::optional<RolandDevice> deviceFor(std::span<const std::uint8_t> bytes) {
    const bool wantLa = talksToLa(bytes);
    const std::lock_guard lock(globalMutex);
    return chooseRolandDevice(wantLa, preferredDevice, listDevices());
}

// A module keeps at most one idle context; a second one returned is freed.
void returnContext(std::int32_t id, Context context) {
    const std::lock_guard lock(globalMutex);
    if (!idleContexts().try_emplace(id, std::move(context)).second) {
        context.reset();
    }
}

class Emu88Decoder final : public SequencedMidiDecoder {
public:
    Emu88Decoder(const SourceFile& source, const OutputSpec& spec, TrackInfo details, RolandDevice module)
        : SequencedMidiDecoder(source, spec, std::move(details)), device(std::move(module)) {}

    ~Emu88Decoder() override {
        if (context) {
            silence();
            returnContext(device.id, std::move(context));
        }
    }

private:
    void start() override {
        std::unique_lock lock(globalMutex);
        auto& idle = idleContexts();
        if (const auto found = idle.find(device.id); found != idle.end()) {
            Context reused = std::move(found->second);
            idle.erase(found);
            emu88_set_stereo_output_samplerate(reused.get(), sampleRate);
            lock.unlock();
            context = std::move(reused);
            reset();
            return;
        }
        Context created(emu88_create_context());
        if (!created) {
            throw DecoderError("88emu: impossibile creare il modulo");
        }
        emu88_select_device(created.get(), device.id);
        emu88_set_stereo_output_samplerate(created.get(), sampleRate);
        if (emu88_open_synth(created.get()) != 0) {
            throw DecoderError("88emu: il " + device.name + " non si avvia (mancano delle ROM?)");
        }
        context = std::move(created);
    }
    void reset() override {
        silence();
        emu88_play_device_reset(context.get());
        warmUp();
    }
    void silence() override { emu88_play_silence(context.get()); }
    void shortMessage(std::uint32_t port, std::uint32_t message) override {
        emu88_play_msg_on_port(context.get(), static_cast<std::int32_t>(port), message);
    }
    void systemExclusive(std::uint32_t port, const std::uint8_t* data, std::uint64_t length) override {
        emu88_play_sysex_on_port(context.get(), static_cast<std::int32_t>(port), data, length);
    }
    void synthesize(float* out, std::uint64_t frames) override { emu88_render_float(context.get(), out, frames); }
    std::uint32_t ports() const override {
        const std::int32_t count = context ? emu88_get_midi_port_count(context.get()) : 0;
        return count > 0 ? static_cast<std::uint32_t>(count) : 1;
    }
    // Messages reach a real module at wire speed: a replayed burst must not arrive faster.
    void pace(std::uint64_t byteCount, double seconds) override {
        discard(
            static_cast<std::uint64_t>((seconds + static_cast<double>(byteCount) / kWireBytesPerSecond) * sampleRate));
    }

    // A module takes about 0.3 s (Sound Canvas) or 0.6 s (MT-32 family) to come out of a reset.
    void warmUp() {
        for (int i = 0; i < (device.la ? 6 : 3); ++i) {
            discard(static_cast<std::uint64_t>(sampleRate / 10));
        }
    }
    void discard(std::uint64_t frames) {
        while (frames > 0) {
            const std::uint64_t n = std::min<std::uint64_t>(frames, scratch.size() / 2);
            emu88_render_float(context.get(), scratch.data(), n);
            frames -= n;
        }
    }

    RolandDevice device;
    Context context;
    std::array<float, 2 * 1024> scratch{};
};

} // namespace

std::string_view Emu88DecoderFactory::description() const {
    return "88emu: MIDI su Roland Sound Canvas e MT-32 emulati (MID, RMI, XMI, MUS, HMI, HMP; servono le ROM)";
}

std::int32_t Emu88DecoderFactory::probe(const SourceFile& source) {
    return midiFormat(source.data) && !hasAdlibMeta(source.data) && deviceFor(source.data) ? 90 : 0;
}

std::unique_ptr<Decoder> Emu88DecoderFactory::open(const SourceFile& source, const OutputSpec& spec) {
    const auto format = midiFormat(source.data);
    if (!format) {
        throw DecoderError("non è un file MIDI");
    }
    std::optional<RolandDevice> device = deviceFor(source.data);
    if (!device) {
        throw DecoderError("88emu: nessun modulo Roland con le ROM");
    }
    TrackInfo details;
    details.backend = "88emu";
    details.format = *format;
    details.player = "Roland " + device->name;
    details.platform = "pc";
    return std::make_unique<Emu88Decoder>(source, spec, std::move(details), std::move(*device));
}

namespace emu88 {

void addRomDirectory(const std::string& path) {
    const std::lock_guard lock(globalMutex);
    if (!path.empty()) {
        emu88_add_rom_path(path.c_str());
    }
}

void setPreferredDevice(const std::string& name) {
    const std::lock_guard lock(globalMutex);
    preferredDevice = name;
}

std::vector<RolandDevice> devices() {
    const std::lock_guard lock(globalMutex);
    return listDevices();
}

bool emulates() {
    return emu88_emulates() != 0;
}

} // namespace emu88
} // namespace qz
