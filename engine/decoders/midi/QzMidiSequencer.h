#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qz {

// Where the sequencer hands out the song's events as they fall due, all on the caller's thread and
// from inside seek and Tick. A channel is the event's channel nibble plus what rt_currentDevice
// answers for its track (0 when that entry is null). A null entry drops its events.
struct BW_MidiRtInterface {
    void* rtUserData = nullptr;
    void (*rt_noteOn)(void* userData, std::uint8_t channel, std::uint8_t note, std::uint8_t velocity) = nullptr;
    // A note-on of velocity 0, or a note ended by its stored length (XMI, HMI) or a MUS release.
    void (*rt_noteOff)(void* userData, std::uint8_t channel, std::uint8_t note) = nullptr;
    // A note-off message of its own (8n), with its release velocity.
    void (*rt_noteOffVel)(void* userData, std::uint8_t channel, std::uint8_t note, std::uint8_t velocity) = nullptr;
    void (*rt_noteAfterTouch)(void* userData, std::uint8_t channel, std::uint8_t note, std::uint8_t value) = nullptr;
    void (*rt_channelAfterTouch)(void* userData, std::uint8_t channel, std::uint8_t value) = nullptr;
    void (*rt_controllerChange)(void* userData, std::uint8_t channel, std::uint8_t number,
                                std::uint8_t value) = nullptr;
    void (*rt_patchChange)(void* userData, std::uint8_t channel, std::uint8_t program) = nullptr;
    void (*rt_pitchBend)(void* userData, std::uint8_t channel, std::uint8_t msb, std::uint8_t lsb) = nullptr;
    // The bytes as stored: an F0 message starts with F0; an F7 escape packet is given without its F7.
    void (*rt_systemExclusive)(void* userData, const std::uint8_t* bytes, std::size_t length) = nullptr;
    // The track's device-name meta event (FF 09).
    void (*rt_deviceSwitch)(void* userData, std::size_t track, const char* name, std::size_t length) = nullptr;
    std::size_t (*rt_currentDevice)(void* userData, std::size_t track) = nullptr;
};

// Reads a MIDI-family file (SMF 0, 1 and 2, RMI, XMI, MUS, HMI, HMP, GMF) into one timed event list
// and plays it through a callback table. Songs never loop: loop markers are ordinary events.
// Not thread-safe; one owner calls it.
class QzMidiSequencer {
public:
    // The table must outlive the sequencer's use of it.
    void setInterface(const BW_MidiRtInterface* callbacks) { rt_ = callbacks; }
    // The song that the next loadMIDI reads from a file holding several (XMI); 0 for the others.
    void setSongNum(int song) { songNum_ = song; }
    // Reads the whole file for its length, title and songs, and rewinds to its start; its events are
    // read from the same bytes at the first seek or Tick, so those stay unchanged and alive while the
    // song is played. On failure the sequencer holds no song and getErrorString says why.
    bool loadMIDI(const std::uint8_t* data, std::size_t size);
    const std::string& getErrorString() const { return error_; }
    // Raw bytes of the first track's name, empty when there is none.
    const std::string& getMusicTitle() const { return title_; }
    // Seconds from the start to the end of the song's last track.
    double timeLength() const { return length_; }
    int getSongsCount() const { return songs_; }
    // Replays every event before the given time except notes, and answers the seconds until the
    // next event. Events within half a granule of the target are left for the next Tick.
    double seek(double seconds, double granularity);
    bool positionAtEnd() const { return ended_; }
    // Moves on by the given seconds, hands out every event due within half a granule and answers the
    // seconds until the next one (0 at the end, never negative).
    double Tick(double seconds, double granularity);

private:
    struct Parser;
    enum class Kind : std::uint8_t {
        NoteOff,
        NoteOffVelocity,
        NoteOn,
        KeyPressure,
        Controller,
        Program,
        ChannelPressure,
        PitchBend,
        SystemExclusive,
        DeviceSwitch,
    };
    struct Event {
        double time = 0;
        std::uint64_t tick = 0;
        std::uint32_t track = 0;
        std::uint32_t offset = 0; // payload bytes of a SysEx or a device name
        std::uint32_t length = 0;
        Kind kind = Kind::NoteOff;
        std::uint8_t channel = 0;
        std::uint8_t data1 = 0;
        std::uint8_t data2 = 0;
    };

    // Reading the length alone keeps no event: opening a file for its details then costs no event
    // list, nor a sort of it.
    void readEvents();
    double advance(double granularity);
    void dispatch(const Event& event, bool seeking) const;

    const BW_MidiRtInterface* rt_ = nullptr;
    int songNum_ = 0;
    int songs_ = 0;
    std::string error_;
    std::string title_;
    std::span<const std::uint8_t> file_; // the loaded song's bytes until its events are read
    int loadedSong_ = 0;
    std::vector<Event> events_;
    std::vector<std::uint8_t> payload_;
    double length_ = 0;
    double position_ = 0;
    std::size_t cursor_ = 0;
    bool ended_ = false;
};

} // namespace qz
