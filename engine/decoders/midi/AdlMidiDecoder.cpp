#include "decoders/midi/AdlMidiDecoder.h"

#include "decoders/midi/GenMidiBank.h"
#include "decoders/midi/MidiFamily.h"
#include "decoders/midi/OplSynth.h"
#include "decoders/midi/SequencedMidiDecoder.h"
#include "decoders/midi/WadFile.h"

#include <adplug/nemuopl.h>

#include <mutex>

namespace qz {
namespace {

constexpr int kChips = 4;
// The duration is the song's own length: nothing is played after its last event.
constexpr double kTail = 0;

// Guards loadedFile and loadedBank.
std::mutex globalMutex;
std::filesystem::path loadedFile;
std::shared_ptr<const GenMidiBank> loadedBank;

// A failure is not kept: the next open tries again, so installing the bank needs no restart.
std::shared_ptr<const GenMidiBank> bankFrom(const std::filesystem::path& wad) {
    const std::lock_guard lock(globalMutex);
    if (!loadedBank || loadedFile != wad) {
        try {
            loadedBank = std::make_shared<const GenMidiBank>(WadFile(wad).read("GENMIDI"));
        } catch (const std::exception& error) {
            throw DecoderError(std::string("adlmidi: banco GENMIDI non disponibile: ") + error.what());
        }
        loadedFile = wad;
    }
    return loadedBank;
}

class AdlMidiDecoder final : public SequencedMidiDecoder {
public:
    AdlMidiDecoder(const SourceFile& source, const OutputSpec& spec, TrackInfo details,
                   std::shared_ptr<const GenMidiBank> instruments)
        : SequencedMidiDecoder(source, spec, std::move(details), kTail), bank(std::move(instruments)) {}

    void setChannelMuted(std::int32_t channel, bool mute) override {
        SequencedMidiDecoder::setChannelMuted(channel, mute);
        disabled.at(static_cast<std::size_t>(channel)) = mute;
        if (synth) {
            synth->setChannelEnabled(channel, !mute);
        }
    }

private:
    void start() override {
        std::vector<std::unique_ptr<Copl>> chips;
        for (int i = 0; i < kChips; ++i) {
            chips.push_back(std::make_unique<CNemuopl>(sampleRate));
        }
        synth = std::make_unique<OplSynth>(*bank, std::move(chips), sampleRate);
        for (std::size_t c = 0; c < disabled.size(); ++c) {
            synth->setChannelEnabled(static_cast<int>(c), !disabled[c]);
        }
    }
    void reset() override { synth->reset(); }
    void silence() override { synth->silence(); }
    void shortMessage(std::uint32_t /*port*/, std::uint32_t message) override { synth->message(message); }
    // The bank's instruments answer no system-exclusive message.
    void systemExclusive(std::uint32_t /*port*/, const std::uint8_t* /*bytes*/, std::uint64_t /*length*/) override {}
    void synthesize(float* out, std::uint64_t frames) override { synth->render(out, frames); }

    std::shared_ptr<const GenMidiBank> bank;
    std::array<bool, 16> disabled{};
    std::unique_ptr<OplSynth> synth;
};

} // namespace

AdlMidiDecoderFactory::AdlMidiDecoderFactory(std::filesystem::path wad) : bankFile(std::move(wad)) {}

std::string_view AdlMidiDecoderFactory::description() const {
    return "Nuked OPL3 (AdPlug): MIDI su chip FM OPL3 emulati, banco GENMIDI di FreeDM (MID, RMI, XMI, MUS, HMI, HMP)";
}

// Files marked for AdLib are this backend's alone; unmarked ones go first to the Roland modules and
// the SoundFont, and come here when those cannot play.
std::int32_t AdlMidiDecoderFactory::probe(const SourceFile& source) {
    if (!midiFormat(source.data)) {
        return 0;
    }
    return hasAdlibMeta(source.data) ? 50 : 80;
}

std::unique_ptr<Decoder> AdlMidiDecoderFactory::open(const SourceFile& source, const OutputSpec& spec) {
    const auto format = midiFormat(source.data);
    if (!format) {
        throw DecoderError("non è un file MIDI");
    }
    TrackInfo details;
    details.backend = "adlmidi";
    details.format = *format;
    details.player = "Nuked OPL3, banco GENMIDI di " + bankFile.filename().string();
    details.platform = "pc";
    return std::make_unique<AdlMidiDecoder>(source, spec, std::move(details), bankFrom(bankFile));
}

} // namespace qz
