#pragma once

#include "core/Decoder.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qz {

// The decoder of the backends that play MIDI-family files on a synthesizer driven by MIDI messages.
// It sequences the file, synthesizes exactly up to each event, plays a tail after the last one (two
// seconds unless the backend asks otherwise), seeks by replaying the song silently into a compact
// summary of its state, and mutes a channel by dropping its note-ons.
//
// A backend supplies the synthesizer through the protected operations. They are called on the thread
// that calls the decoder, never at construction: the synthesizer is started by the first render or
// seek, so a decoder opened only to read its details never creates one.
class SequencedMidiDecoder : public Decoder {
public:
    // Loads song 0 and completes title, duration and song count of the given details; throws
    // DecoderError when the file cannot be read. The tail, in seconds, counts in the duration.
    SequencedMidiDecoder(const SourceFile& source, const OutputSpec& spec, TrackInfo details, double tail = 2.0);
    ~SequencedMidiDecoder() override;

    const TrackInfo& info() const override { return info_; }
    void selectSubsong(std::int32_t song) override;
    std::uint64_t render(float* out, std::uint64_t frames) override;
    bool canSeek() const override { return true; }
    void seek(double seconds) override;
    double position() const override;
    std::vector<std::string> channels() const override;
    void setChannelMuted(std::int32_t channel, bool muted) override;

protected:
    // Creates or takes the synthesizer. Called once before the first message; after a failure, again
    // at the next render or seek.
    virtual void start() = 0;
    // Back to the power-on state: before a seek replays the song's state, and after a song change.
    virtual void reset() = 0;
    // Stops every sounding voice.
    virtual void silence() = 0;
    // A packed channel message: status in bits 0-7, first data byte in bits 8-15, second in 16-23.
    virtual void shortMessage(std::uint32_t port, std::uint32_t message) = 0;
    // A framed message from F0 to F7; the length counts both.
    virtual void systemExclusive(std::uint32_t port, const std::uint8_t* bytes, std::uint64_t length) = 0;
    // Interleaved stereo float frames at sampleRate.
    virtual void synthesize(float* out, std::uint64_t frames) = 0;
    // 16-channel MIDI ports of the synthesizer.
    virtual std::uint32_t ports() const { return 1; }
    // Gives the synthesizer time after a burst of that many bytes of messages, plus seconds.
    virtual void pace(std::uint64_t /*bytes*/, double /*seconds*/) {}

    const std::int32_t sampleRate;

private:
    struct Sequence;
    struct SeekState;

    void ensureStarted();
    void load(std::int32_t song);
    std::uint32_t portCount() const;
    std::uint32_t port(std::uint8_t channel) const { return (channel / 16) % portCount(); }
    void send(std::uint8_t channel, std::uint32_t message);
    void record(std::uint8_t channel, std::uint32_t message);
    void recordSystemExclusive(const std::vector<std::uint8_t>& message);
    void replaySeekState();

    const double tailSeconds;
    std::vector<std::uint8_t> bytes;
    TrackInfo info_;
    std::unique_ptr<Sequence> sequence;
    std::unique_ptr<SeekState> seekState; // only inside seek: while it exists, callbacks record
    bool started = false;
    std::array<bool, 16> muted{};
    double wait = 0;    // seconds until the sequencer's next event
    double elapsed = 0; // seconds synthesized since the sequencer last moved
    bool ended = false; // only the tail remains
    std::uint64_t tailFrames = 0;
    std::uint64_t framesPlayed = 0;
};

} // namespace qz
