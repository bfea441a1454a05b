/*
 * Turns the bytes of a MIDI-family file into one list of events ordered by time in seconds, and
 * plays that list through a table of callbacks. Each format parser finds its event streams in the
 * file; most hand them to parseTrack with a Dialect, and Parser::time then converts ticks to
 * seconds and merges the tracks. A file is parsed twice: loadMIDI only measures length, title and
 * song count, and the first seek or Tick parses again to keep the events. The bytes given to
 * loadMIDI must therefore stay valid until that first call. From then on position_, cursor_ and
 * ended_ carry the playback state, and dispatch sends each event out.
 */
#include "decoders/midi/QzMidiSequencer.h"

#include "decoders/midi/MidiFamily.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <queue>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace qz {
namespace {

// A file the sequencer cannot read; the text is what getErrorString reports.
class BadFile : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reading past the end of a bounded range of bytes.
class Truncated : public BadFile {
public:
    // Being a BadFile, this fails the load when a header is cut short. The event loops of
    // parseTrack and parseMus catch it first, so there it only ends the track.
    Truncated() : BadFile("file MIDI troncato") {}
};

constexpr std::uint32_t kDefaultTempo = 500000; // microseconds per quarter note: 120 beats per minute

// A bounded range of the file's bytes, read front to back.
class Reader {
public:
    // Holds a pointer into the caller's bytes, not a copy, so the bytes must outlive it. Copying a
    // Reader gives a second, independent position over the same range.
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool atEnd() const { return pos_ >= size_; }
    // The subtraction cannot wrap: each method that moves pos_ first checks or cuts the count, so
    // pos_ stays at or below size_.
    std::size_t remaining() const { return size_ - pos_; }
    std::uint8_t peek() const {
        need(1);
        return data_[pos_];
    }
    std::uint8_t byte() {
        need(1);
        return data_[pos_++];
    }
    // Returns a pointer into the range itself and moves past it. The count is 64 bits wide so that
    // a 32-bit length from the file plus a small constant cannot wrap before it is checked.
    const std::uint8_t* take(std::uint64_t count) {
        need(count);
        const std::uint8_t* start = data_ + pos_;
        pos_ += static_cast<std::size_t>(count);
        return start;
    }
    void skip(std::uint64_t count) { take(count); }
    // Moves on only when the text matches. Callers rely on this: after a failed match they skip
    // the four-byte chunk name themselves.
    bool match(std::string_view text) {
        if (remaining() < text.size() || std::memcmp(data_ + pos_, text.data(), text.size()) != 0) {
            return false;
        }
        pos_ += text.size();
        return true;
    }
    std::uint32_t be16() { return read(2, true); }
    std::uint32_t be32() { return read(4, true); }
    std::uint32_t le16() { return read(2, false); }
    std::uint32_t le32() { return read(4, false); }
    // The next count bytes as a range of their own; a count beyond the end is cut to what is there,
    // as many files store lengths a little too long.
    Reader part(std::uint64_t count) {
        const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(count, remaining()));
        Reader inner(data_ + pos_, length);
        pos_ += length;
        return inner;
    }
    // The bytes from offset to the end, or to limit when that comes first.
    Reader at(std::uint64_t offset, std::uint64_t limit) const {
        // The offset counts from the start of this range, not from the current position. An offset
        // equal to the size is allowed and gives an empty range, as does a limit at or before the
        // offset.
        if (offset > size_) {
            throw Truncated();
        }
        const std::uint64_t end = std::min<std::uint64_t>(limit, size_);
        return Reader(data_ + offset, static_cast<std::size_t>(end > offset ? end - offset : 0));
    }
    // Standard variable-length number: seven bits a byte, most significant first, at most four bytes.
    std::uint32_t vlq() {
        // For example 81 48 gives (1 << 7) | 48h = 200. Four bytes carry 28 bits, so the value
        // always fits; a fourth byte that still has bit 7 set is an error.
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const std::uint8_t b = byte();
            value = (value << 7) | (b & 0x7F);
            if ((b & 0x80) == 0) {
                return value;
            }
        }
        throw BadFile("numero MIDI non valido");
    }

private:
    void need(std::uint64_t count) const {
        // Compares with what is left instead of adding count to pos_, which could overflow for a
        // huge count.
        if (count > remaining()) {
            throw Truncated();
        }
    }
    std::uint32_t read(int count, bool bigEndian) {
        const std::uint8_t* b = take(static_cast<std::uint64_t>(count));
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i) {
            // For example the bytes 01 E0 read big-endian are shifted by 8 and 0, giving 480; read
            // little-endian they are shifted by 0 and 8, giving 57345.
            const int shift = bigEndian ? 8 * (count - 1 - i) : 8 * i;
            value |= static_cast<std::uint32_t>(b[i]) << shift;
        }
        return value;
    }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// How a format stores the time between events.
enum class Delta {
    Standard, // SMF variable-length number
    Summed,   // XMI: bytes below 80h are added until the next status byte
    Reversed, // HMP: least significant group first, the last byte has bit 7 set
};

// What sets one format's event stream apart from a standard MIDI track.
struct Dialect {
    Delta delta;
    // When set, a channel event may leave out its status byte and reuse the last one. It cannot be
    // combined with Delta::Summed, where any byte below 80h before an event belongs to the time.
    bool runningStatus;
    bool noteLengths; // note-ons carry their length and the file has no note-offs of its own
    bool tempo;       // FF 51 sets the tempo
    bool hmiMarkers;  // FE starts an HMI event of its own
};

constexpr Dialect kSmf{Delta::Standard, true, false, true, false};
// XMI plays at a fixed 120 ticks a second: its drivers ignore the tempo events the files keep.
constexpr Dialect kXmi{Delta::Summed, false, true, false, false};
constexpr Dialect kHmi{Delta::Standard, true, true, true, true};
constexpr Dialect kHmp{Delta::Reversed, true, false, true, false};

struct TempoChange {
    std::uint64_t tick;
    std::uint32_t tempo;
};

// One span of constant tempo.
struct Segment {
    // The tempo holds from this tick up to the tick of the next segment; seconds is the moment
    // this tick falls on, so later times need no walk back to the start.
    std::uint64_t tick;
    double seconds;
    std::uint32_t tempo;
};

} // namespace

// Reads one file into tracks of events timed in ticks, then times them in seconds.
struct QzMidiSequencer::Parser {
    struct Track {
        // Stays empty when only measuring, while tempos and the two ticks are filled in both
        // passes because the length depends on them.
        std::vector<Event> events;
        std::vector<TempoChange> tempos;
        std::uint64_t lastTick = 0; // of the last event, kept or not
        std::uint64_t endTick = 0;
    };

    // Without a payload vector the parser only measures: it keeps no event, which is all the song's
    // length, title and count need.
    Parser(std::vector<std::uint8_t>* payloadOut, int song) : payload(payloadOut), songNum(song) {}

    std::vector<std::uint8_t>* payload;
    int songNum;
    std::vector<Track> tracks;
    // Left unused by secondsAt when smpteRate is above 0.
    std::uint32_t division = 0; // ticks per quarter note
    double smpteRate = 0;       // ticks per second when the file counts SMPTE frames, else 0
    // In force from tick 0 until the first tempo change; a change at tick 0 replaces it.
    std::uint32_t initialTempo = kDefaultTempo;
    bool sequential = false; // SMF type 2: each track is a song part of its own, played in turn
    int songs = 1;
    std::string title;
    bool titleSeen = false;

    void parse(std::span<const std::uint8_t> bytes) {
        const auto format = midiFormat(bytes);
        if (!format) {
            throw BadFile("formato MIDI sconosciuto");
        }
        // The parsers take this Reader by value, so each starts at the first byte of the file.
        Reader in(bytes.data(), bytes.size());
        if (*format == "MIDI") {
            parseSmf(in);
        } else if (*format == "RMI") {
            parseRmi(in);
        } else if (*format == "XMI") {
            parseXmi(in);
        } else if (*format == "MUS") {
            parseMus(in);
        } else if (*format == "HMI") {
            parseHmi(in);
        } else if (*format == "HMP") {
            parseHmp(in);
        } else {
            // Takes every format name not tested above, so a name added to midiFormat needs its
            // own branch before this one.
            parseGmf(in);
        }
        // Reached for example when a standard file has a good header but no MTrk chunk, or when an
        // HMI file lists no tracks.
        if (tracks.empty()) {
            throw BadFile("nessuna traccia MIDI");
        }
    }

    void parseSmf(Reader in) {
        if (!in.match("MThd")) {
            throw BadFile("intestazione MIDI non valida");
        }
        const std::uint32_t headerLength = in.be32();
        if (headerLength < 6) {
            throw BadFile("intestazione MIDI non valida");
        }
        // Takes the whole stated header out of the input, so a header longer than six bytes still
        // leaves the input at the first chunk.
        Reader header = in.part(headerLength);
        const std::uint32_t type = header.be16();
        header.be16(); // the track count: every MTrk chunk present is read
        const std::uint32_t timing = header.be16();
        if (type > 2) {
            throw BadFile("formato MIDI " + std::to_string(type) + " non gestito");
        }
        if ((timing & 0x8000) != 0) {
            // The high byte is the frame rate as a negative number and the low byte the ticks per
            // frame. E7h 28h gives 25 frames of 40 ticks, so 1000 ticks a second; 29 stands for
            // the 29.97 drop-frame rate. A low byte of 0 gives a rate of 0 and is refused below.
            const int fps = -static_cast<std::int8_t>(timing >> 8);
            smpteRate = (fps == 29 ? 29.97 : fps) * static_cast<double>(timing & 0xFF);
            if (smpteRate <= 0) {
                throw BadFile("intestazione MIDI non valida");
            }
        } else if (timing == 0) {
            throw BadFile("intestazione MIDI non valida");
        }
        division = timing;
        sequential = type == 2;
        // A chunk needs eight bytes for its name and length; fewer left over at the end are
        // ignored. Chunks with other names are stepped over whole.
        while (in.remaining() >= 8) {
            const bool isTrack = in.match("MTrk");
            if (!isTrack) {
                in.skip(4);
            }
            Reader body = in.part(in.be32());
            if (isTrack) {
                parseTrack(body, kSmf);
            }
        }
    }

    void parseRmi(Reader in) {
        in.skip(4);
        Reader riff = in.part(in.le32());
        riff.skip(4); // "RMID"
        while (riff.remaining() >= 8) {
            const bool isData = riff.match("data");
            if (!isData) {
                riff.skip(4);
            }
            const std::uint32_t size = riff.le32();
            Reader body = riff.part(size);
            // Only the first data chunk is read. It holds a complete standard MIDI file, header
            // included.
            if (isData) {
                parseSmf(body);
                return;
            }
            skipPadding(riff, size);
        }
        throw BadFile("file RMI senza dati MIDI");
    }

    // FORM XDIR (with the song count) and then CAT XMID holding one FORM XMID per song.
    void parseXmi(Reader in) {
        // The event range of each song is collected before any is parsed, because the song count
        // must be known to check songNum. Only the chosen song becomes a track.
        std::vector<Reader> songEvents;
        // Twelve bytes are a chunk name, its length and the type that follows it. FORM XDIR fails
        // the CAT match and is stepped over, so the count stored in it is not used.
        while (in.remaining() >= 12) {
            const bool isCat = in.match("CAT ");
            if (!isCat) {
                in.skip(4);
            }
            const std::uint32_t size = in.be32();
            Reader chunk = in.part(size);
            if (isCat && chunk.match("XMID")) {
                while (chunk.remaining() >= 12) {
                    const bool isForm = chunk.match("FORM");
                    if (!isForm) {
                        chunk.skip(4);
                    }
                    const std::uint32_t formSize = chunk.be32();
                    Reader form = chunk.part(formSize);
                    if (isForm && form.match("XMID")) {
                        songEvents.push_back(findXmiEvents(form));
                    }
                    skipPadding(chunk, formSize);
                }
            }
            skipPadding(in, size);
        }
        if (songEvents.empty()) {
            throw BadFile("file XMI senza brani");
        }
        songs = static_cast<int>(songEvents.size());
        if (songNum < 0 || songNum >= songs) {
            throw BadFile("brano " + std::to_string(songNum) + " inesistente");
        }
        // With the default tempo, 60 ticks per quarter note at 0.5 seconds each make the 120 ticks
        // a second.
        division = 60;
        parseTrack(songEvents[static_cast<std::size_t>(songNum)], kXmi);
    }

    static Reader findXmiEvents(Reader form) {
        while (form.remaining() >= 8) {
            const bool isEvents = form.match("EVNT");
            if (!isEvents) {
                form.skip(4);
            }
            const std::uint32_t size = form.be32();
            Reader chunk = form.part(size);
            if (isEvents) {
                return chunk;
            }
            skipPadding(form, size);
        }
        throw BadFile("brano XMI senza eventi");
    }

    // IFF chunks of odd size are followed by one byte of padding.
    static void skipPadding(Reader& outer, std::uint32_t chunkSize) {
        if (chunkSize % 2 != 0 && !outer.atEnd()) {
            outer.skip(1);
        }
    }

    // Doom's MUS: 140 ticks a second, channel 15 is percussion.
    void parseMus(Reader in) {
        in.skip(4);
        const std::uint32_t scoreLength = in.le16();
        const std::uint32_t scoreStart = in.le16();
        Reader score = in.at(scoreStart, static_cast<std::uint64_t>(scoreStart) + scoreLength);
        // 70 ticks per quarter note at the default 0.5 seconds make 140 ticks a second.
        division = 70;
        tracks.emplace_back();
        Track& track = tracks.back();
        // The last volume given on each channel. A note without a volume byte reuses it, and 127
        // serves until the first one comes.
        std::uint8_t volumes[16];
        std::fill(std::begin(volumes), std::end(volumes), 127);
        // Indexed by the MUS controller number: 3 becomes MIDI controller 7, for example. Entry 0
        // is not used as a controller, since number 0 selects a program.
        static constexpr std::uint8_t kControllers[10] = {0, 0, 1, 7, 10, 11, 91, 93, 64, 67};
        static constexpr std::uint8_t kSystemControllers[5] = {120, 123, 126, 127, 121};
        std::uint64_t tick = 0;
        try {
            for (bool done = false; !done;) {
                const std::uint8_t descriptor = score.byte();
                const std::uint8_t musChannel = descriptor & 0x0F;
                Event event;
                event.tick = tick;
                // MIDI keeps channel 9 for percussion, so MUS channel 15 moves there and 9 to 14
                // shift up to 10 to 15. The sixteen channels stay distinct.
                event.channel = musChannel == 15 ? 9 : musChannel >= 9 ? musChannel + 1 : musChannel;
                bool emit = true;
                switch ((descriptor >> 4) & 0x07) {
                case 0:
                    event.kind = Kind::NoteOff;
                    event.data1 = score.byte() & 0x7F;
                    break;
                case 1: {
                    const std::uint8_t note = score.byte();
                    if ((note & 0x80) != 0) {
                        volumes[musChannel] = score.byte() & 0x7F;
                    }
                    event.kind = volumes[musChannel] == 0 ? Kind::NoteOff : Kind::NoteOn;
                    event.data1 = note & 0x7F;
                    event.data2 = volumes[musChannel];
                    break;
                }
                case 2: {
                    // The byte is widened to the 14-bit MIDI bend: 128 becomes 8192, the centre,
                    // which splits into data1 = 0 and data2 = 64.
                    const std::uint32_t bend = static_cast<std::uint32_t>(score.byte()) << 6;
                    event.kind = Kind::PitchBend;
                    event.data1 = bend & 0x7F;
                    event.data2 = (bend >> 7) & 0x7F;
                    break;
                }
                case 3: {
                    const std::uint8_t number = score.byte();
                    // Numbers 10 to 14 map to table entries 0 to 4. Others are dropped, and data1
                    // is set to 0 without touching the table.
                    emit = number >= 10 && number <= 14;
                    event.kind = Kind::Controller;
                    event.data1 = emit ? kSystemControllers[number - 10] : 0;
                    break;
                }
                case 4: {
                    const std::uint8_t number = score.byte();
                    // Values above 127 are held at 127 rather than masked, so 200 becomes 127 and
                    // not 72.
                    const std::uint8_t value = std::min<std::uint8_t>(score.byte(), 127);
                    emit = number <= 9;
                    event.kind = number == 0 ? Kind::Program : Kind::Controller;
                    event.data1 = number == 0 ? value : emit ? kControllers[number] : 0;
                    event.data2 = number == 0 ? 0 : value;
                    break;
                }
                case 5: // end of a measure
                    emit = false;
                    break;
                default: // 6 ends the score; 7 is not used by any player
                    emit = false;
                    done = true;
                    break;
                }
                if (emit) {
                    event.track = 0;
                    add(track, event);
                }
                // Bit 7 of the descriptor says that a time follows the event. It delays the next
                // event, so it is added only after this one has been stored with the old tick.
                if (!done && (descriptor & 0x80) != 0) {
                    tick += score.vlq();
                }
            }
        } catch (const Truncated&) {
            // A score cut short ends at its last whole event.
        }
        track.endTick = tick;
    }

    // Tracks listed at offset 370, each starting "HMI-MIDITRACK" with the offset of its events at 57h.
    void parseHmi(Reader in) {
        constexpr std::uint64_t kTrackTable = 370;
        Reader header = in.at(0, kTrackTable);
        // Leads to the rate at byte 212 and then the track count at byte 228.
        header.skip(212);
        const std::uint32_t rate = header.byte();
        header.skip(228 - 213);
        const std::uint32_t trackCount = header.byte();
        setRate(rate);
        Reader table = in.at(kTrackTable, kTrackTable + 4ull * trackCount);
        std::vector<std::uint64_t> starts;
        for (std::uint32_t i = 0; i < trackCount; ++i) {
            starts.push_back(table.le32());
        }
        for (std::size_t i = 0; i < starts.size(); ++i) {
            const std::uint64_t start = starts[i];
            // Each listing of a track would read all of it again: a small file could fill the memory.
            if (std::find(starts.begin(), starts.begin() + static_cast<std::ptrdiff_t>(i), start) !=
                starts.begin() + static_cast<std::ptrdiff_t>(i)) {
                continue;
            }
            // A track runs up to the nearest larger start in the table, which need not be in file
            // order. With none larger it runs to the end of the file, as Reader::at cuts the limit
            // to the size.
            std::uint64_t end = std::numeric_limits<std::uint64_t>::max();
            for (const std::uint64_t other : starts) {
                if (other > start) {
                    end = std::min(end, other);
                }
            }
            Reader track = in.at(start, end);
            if (!track.match("HMI-MIDITRACK")) {
                throw BadFile("traccia HMI non valida");
            }
            Reader offset = in.at(start + 0x57, end);
            const std::uint32_t eventsAt = offset.le32();
            // The stored offset counts from the start of the track, not of the file.
            parseTrack(in.at(start + eventsAt, end), kHmi);
        }
    }

    // A header of 776 bytes (or 904 for the "013195" revision), then chunks of 12-byte headers.
    void parseHmp(Reader in) {
        Reader header = in.at(0, 64);
        header.skip(8);
        const bool revised = header.match("013195");
        header = in.at(48, 64);
        const std::uint32_t chunkCount = header.le32();
        header.skip(4);
        const std::uint32_t rate = header.le32();
        setRate(rate);
        Reader chunks = in.at(revised ? 904 : 776, std::numeric_limits<std::uint64_t>::max());
        // The count is only an upper limit: a file that ends after a whole chunk earlier than
        // promised just gives fewer tracks.
        for (std::uint32_t i = 0; i < chunkCount && !chunks.atEnd(); ++i) {
            chunks.skip(4); // chunk number
            const std::uint32_t length = chunks.le32();
            chunks.skip(4); // track number
            if (length < 12) {
                throw BadFile("blocco HMP non valido");
            }
            // The stored length includes the 12 header bytes already read, and the check above
            // keeps this subtraction from wrapping.
            parseTrack(chunks.part(length - 12ull), kHmp);
        }
    }

    // One track of standard events after a seven-byte header, with no end marker of its own.
    void parseGmf(Reader in) {
        in.skip(7);
        division = 60;
        parseTrack(in, kSmf);
    }

    // HMI and HMP count their time in ticks of a rate given in the header.
    void setRate(std::uint32_t ticksPerSecond) {
        if (ticksPerSecond == 0) {
            throw BadFile("velocità non valida");
        }
        division = 60;
        // Chooses the tempo at which 60 ticks per quarter note give the wanted rate: 120 ticks a
        // second need 500000 microseconds, as 60 / 0.5 = 120. The division drops any fraction of a
        // microsecond.
        initialTempo = 60000000 / ticksPerSecond;
    }

    // Leaves the input on the first byte of the event. Each form throws Truncated when the range
    // ends inside the number.
    static std::uint64_t delta(Reader& in, Delta kind) {
        switch (kind) {
        case Delta::Standard:
            return in.vlq();
        case Delta::Summed: {
            std::uint64_t sum = 0;
            // For example 7F 7F 05 90 gives 127 + 127 + 5 = 259 and leaves 90h unread as the
            // status byte.
            while (in.peek() < 0x80) {
                sum += in.byte();
            }
            return sum;
        }
        case Delta::Reversed: {
            std::uint64_t value = 0;
            for (int shift = 0;; shift += 7) {
                // Stops after four groups, the same 28-bit limit as vlq. For example 48 81 gives
                // 48h + (1 << 7) = 200.
                if (shift > 21) {
                    throw BadFile("numero MIDI non valido");
                }
                const std::uint8_t b = in.byte();
                value |= static_cast<std::uint64_t>(b & 0x7F) << shift;
                if ((b & 0x80) != 0) {
                    return value;
                }
            }
        }
        }
        return 0;
    }

    // Events come in tick order within a track.
    void add(Track& track, const Event& event) const {
        // Set even when the event is not kept, so that measuring finds the same end tick as the
        // pass that stores events.
        track.lastTick = event.tick;
        if (payload != nullptr) {
            track.events.push_back(event);
        }
    }

    // Appends the bytes to the payload and answers where they start; an event refers to them by
    // offset because the vector may move as it grows. When only measuring, the 0 it returns goes
    // into an event that add drops.
    std::uint32_t store(const std::uint8_t* bytes, std::size_t length, bool withF0) {
        if (payload == nullptr) {
            return 0;
        }
        const std::uint64_t offset = payload->size();
        // Offsets are kept in 32 bits. The extra 1 leaves room for the F0 byte.
        if (offset + length + 1 > std::numeric_limits<std::uint32_t>::max()) {
            throw BadFile("file MIDI troppo grande");
        }
        if (withF0) {
            payload->push_back(0xF0);
        }
        payload->insert(payload->end(), bytes, bytes + length);
        return static_cast<std::uint32_t>(offset);
    }

    void parseTrack(Reader in, const Dialect& dialect) {
        const auto index = static_cast<std::uint32_t>(tracks.size());
        tracks.emplace_back();
        // This reference stays valid only while no track is added, so nothing below may grow the
        // tracks vector.
        Track& track = tracks.back();
        struct Ending {
            std::uint64_t tick;
            std::uint64_t order;
            std::uint8_t channel;
            std::uint8_t note;
        };
        const auto later = [](const Ending& a, const Ending& b) {
            // A priority queue keeps its greatest element on top, so ordering by "later" brings up
            // the earliest ending. Equal ticks go in the order the notes started.
            return a.tick != b.tick ? a.tick > b.tick : a.order > b.order;
        };
        // Notes whose stored length ends them, let out before anything else due at their tick.
        std::priority_queue<Ending, std::vector<Ending>, decltype(later)> endings(later);
        std::uint64_t endingCount = 0;
        // Must run before each add at a given tick. Otherwise a pending note-off would be stored
        // after a later event, or would cut off the same note struck again at its tick.
        const auto releaseUntil = [&](std::uint64_t tick) {
            while (!endings.empty() && endings.top().tick <= tick) {
                Event off;
                off.tick = endings.top().tick;
                off.track = index;
                off.kind = Kind::NoteOff;
                off.channel = endings.top().channel;
                off.data1 = endings.top().note;
                add(track, off);
                endings.pop();
            }
        };
        std::uint64_t tick = 0;
        std::uint8_t status = 0;
        try {
            while (!in.atEnd()) {
                tick += delta(in, dialect.delta);
                Event event;
                event.tick = tick;
                event.track = index;
                std::uint8_t first = in.byte();
                if (first == 0xFF) {
                    const std::uint8_t type = in.byte();
                    const std::uint32_t length = in.vlq();
                    // The data is taken before the type is looked at, so unknown meta events are
                    // stepped over whole and a cut one ends the track. The running status is left
                    // as it was.
                    const std::uint8_t* data = in.take(length);
                    if (type == 0x2F) {
                        break;
                    }
                    if (type == 0x51 && dialect.tempo && length >= 3) {
                        // Three bytes, most significant first: 07 A1 20 gives 500000. A tempo of 0
                        // is ignored, as it would put everything after it at the same moment.
                        const std::uint32_t tempo = (data[0] << 16) | (data[1] << 8) | data[2];
                        if (tempo > 0) {
                            track.tempos.push_back({tick, tempo});
                        }
                    } else if (type == 0x03 && index == 0 && !titleSeen) {
                        title.assign(reinterpret_cast<const char*>(data), length);
                        titleSeen = true;
                    } else if (type == 0x09) {
                        event.kind = Kind::DeviceSwitch;
                        event.offset = store(data, length, false);
                        event.length = length;
                        releaseUntil(tick);
                        add(track, event);
                    }
                    continue;
                }
                if (first == 0xF0 || first == 0xF7) {
                    const std::uint32_t length = in.vlq();
                    const std::uint8_t* data = in.take(length);
                    event.kind = Kind::SystemExclusive;
                    // The file leaves the F0 byte out of the stored length. F0 05 7E 7F 09 01 F7
                    // is therefore kept as six bytes beginning with F0, while data after F7 is
                    // kept exactly as it stands.
                    event.offset = store(data, length, first == 0xF0);
                    event.length = length + (first == 0xF0 ? 1 : 0);
                    releaseUntil(tick);
                    add(track, event);
                    continue;
                }
                if (first == 0xFE && dialect.hmiMarkers) {
                    skipHmiMarker(in);
                    continue;
                }
                // Refuses system bytes not handled above, and a data byte where no status can be
                // carried over. This fails the whole file, unlike a cut track.
                if (first >= 0xF0 || (first < 0x80 && (!dialect.runningStatus || status == 0))) {
                    throw BadFile("evento MIDI non valido");
                }
                // Below 80h the byte is already the first data byte and the old status stays.
                // After 90 3C 64, the bytes 3C 00 following the next time are another note-on
                // event, here with velocity 0.
                if (first >= 0x80) {
                    status = first;
                    first = in.byte();
                }
                const std::uint8_t kind = status >> 4;
                event.channel = status & 0x0F;
                event.data1 = first & 0x7F;
                std::uint64_t noteLength = 0;
                // Program changes and channel pressure have one data byte; the other channel
                // events have two.
                if (kind != 0xC && kind != 0xD) {
                    event.data2 = in.byte() & 0x7F;
                }
                switch (kind) {
                case 0x8:
                    event.kind = Kind::NoteOffVelocity;
                    break;
                case 0x9:
                    event.kind = event.data2 == 0 ? Kind::NoteOff : Kind::NoteOn;
                    if (dialect.noteLengths) {
                        // The length is read even when the velocity is 0, to keep the stream in
                        // step, but no ending is queued for such a note.
                        noteLength = in.vlq();
                    }
                    break;
                case 0xA:
                    event.kind = Kind::KeyPressure;
                    break;
                case 0xB:
                    event.kind = Kind::Controller;
                    break;
                case 0xC:
                    event.kind = Kind::Program;
                    break;
                case 0xD:
                    event.kind = Kind::ChannelPressure;
                    break;
                default:
                    event.kind = Kind::PitchBend;
                    break;
                }
                releaseUntil(tick);
                add(track, event);
                if (dialect.noteLengths && event.kind == Kind::NoteOn) {
                    endings.push({tick + noteLength, endingCount++, event.channel, event.data1});
                    // A note of length 0 ends right after it starts.
                    releaseUntil(tick);
                }
            }
        } catch (const Truncated&) {
            // A track cut short ends at its last whole event, as players take such files.
        }
        // Lets out notes still sounding when the stream stopped. One started at tick 100 with
        // length 50 ends at 150, which can be past the last event, hence the maximum taken below.
        releaseUntil(std::numeric_limits<std::uint64_t>::max());
        track.endTick = std::max(tick, track.lastTick);
    }

    // FE 10 carries a text of its own length; 12 to 15 are branch and loop marks of fixed size.
    static void skipHmiMarker(Reader& in) {
        const std::uint8_t type = in.byte();
        switch (type) {
        case 0x10:
            in.skip(2);
            // For a text of 5 bytes this skips 9 more after the length byte, the text and four
            // others.
            in.skip(in.byte() + 4ull);
            break;
        case 0x12:
        case 0x13:
        case 0x14:
            in.skip(4);
            break;
        case 0x15:
            in.skip(8);
            break;
        default:
            throw BadFile("evento HMI non valido");
        }
    }

    double secondsAt(const Segment& segment, std::uint64_t tick) const {
        // SMPTE ticks have a fixed length, so the tempo map plays no part.
        if (smpteRate > 0) {
            return static_cast<double>(tick) / smpteRate;
        }
        return segment.seconds +
               static_cast<double>(tick - segment.tick) * segment.tempo / (static_cast<double>(division) * 1e6);
    }

    // The tempo map of some tracks: every tempo change of any of them applies to all.
    std::vector<Segment> segments(std::size_t first, std::size_t last) const {
        std::vector<TempoChange> changes;
        for (std::size_t i = first; i < last; ++i) {
            changes.insert(changes.end(), tracks[i].tempos.begin(), tracks[i].tempos.end());
        }
        // The stable sort keeps track order among changes at one tick; the loop below overwrites,
        // so the last of them wins.
        std::stable_sort(changes.begin(), changes.end(),
                         [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
        std::vector<Segment> result{{0, 0.0, initialTempo}};
        for (const TempoChange& change : changes) {
            if (change.tick == result.back().tick) {
                result.back().tempo = change.tempo;
            } else {
                // The new segment's start is timed with the tempo before it. At division 480, a
                // change to 250000 at tick 480 starts at 0.5 seconds, and tick 960 then falls at
                // 0.75.
                result.push_back({change.tick, secondsAt(result.back(), change.tick), change.tempo});
            }
        }
        return result;
    }

    // Answers the song's length. With events kept, also times each in seconds and merges the tracks
    // into `out`.
    double time(std::vector<Event>& out) const {
        double length = 0;
        double start = 0;
        const std::vector<Segment> shared = segments(0, sequential ? 0 : tracks.size());
        // Reserving once: growing to each track's exact need copies all events again per track.
        std::size_t total = out.size();
        for (const Track& track : tracks) {
            total += track.events.size();
        }
        out.reserve(total);
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            const std::vector<Segment> own = sequential ? segments(i, i + 1) : std::vector<Segment>();
            const std::vector<Segment>& map = sequential ? own : shared;
            std::size_t segment = 0;
            // A search, not a walk from the first segment: files may hold many tracks and many tempos.
            const auto at = [&](std::uint64_t tick) {
                // Starts behind the segment found last time, which works because ticks never go
                // down within a track and endTick comes last. The first segment starts at tick 0,
                // so one always applies.
                const auto after = std::upper_bound(map.begin() + static_cast<std::ptrdiff_t>(segment) + 1, map.end(),
                                                    tick, [](std::uint64_t t, const Segment& s) { return t < s.tick; });
                segment = static_cast<std::size_t>(after - map.begin()) - 1;
                return start + secondsAt(map[segment], tick);
            };
            for (Event event : tracks[i].events) {
                event.time = at(event.tick);
                out.push_back(event);
            }
            const double end = at(tracks[i].endTick);
            length = std::max(length, end);
            if (sequential) {
                // Tracks of 10 and 5 seconds played in turn put the second one's tick 0 at 10 and
                // give a length of 15; played together they would give 10.
                start = end;
            }
        }
        // Stability matters at equal times: a note-off stored before a note-on of the same key
        // must stay before it, and tied tracks keep their order.
        std::stable_sort(out.begin(), out.end(), [](const Event& a, const Event& b) { return a.time < b.time; });
        return length;
    }
};

// Clears the old song first, so after a failure there is no file left to read and nothing to play.
// Answers false with the reason in error_ when the file is bad or memory runs out.
bool QzMidiSequencer::loadMIDI(const std::uint8_t* data, std::size_t size) {
    events_.clear();
    payload_.clear();
    title_.clear();
    error_.clear();
    songs_ = 0;
    length_ = 0;
    position_ = 0;
    cursor_ = 0;
    ended_ = false;
    file_ = {};
    try {
        // No payload vector, so this pass keeps no events, and time is given a list that stays
        // empty.
        Parser parser(nullptr, songNum_);
        parser.parse({data, size});
        std::vector<Event> none;
        length_ = parser.time(none);
        title_ = std::move(parser.title);
        songs_ = parser.songs;
        file_ = {data, size};
        // The second pass uses this number, so it reads the song measured here even if songNum_
        // changes in between.
        loadedSong_ = songNum_;
        return true;
    } catch (const BadFile& error) {
        error_ = error.what();
    } catch (const std::bad_alloc&) {
        error_ = "memoria esaurita";
    }
    return false;
}

// Emptying file_ at the end marks the work as done: later calls return at once, and the caller's
// bytes are no longer needed.
void QzMidiSequencer::readEvents() {
    if (file_.empty()) {
        return;
    }
    Parser parser(&payload_, loadedSong_);
    parser.parse(file_);
    parser.time(events_);
    file_ = {};
}

// Replays the list from its start, so controllers, programs, device switches and system exclusive
// data reach the state they should have at the new position, while notes are left out. Returns the
// time to the next event, or 0 when it is due now or the song is over.
double QzMidiSequencer::seek(double seconds, double granularity) {
    readEvents();
    position_ = std::max(seconds, 0.0);
    cursor_ = 0;
    ended_ = false;
    // Events less than half a step before the position are left for the next Tick to play in full.
    // Seeking to 10 with granularity 0.02 replays what lies before 9.99 and leaves an event at
    // 9.995.
    const double before = position_ - granularity * 0.5;
    while (cursor_ < events_.size() && events_[cursor_].time < before) {
        dispatch(events_[cursor_++], true);
    }
    if (cursor_ == events_.size() && length_ < before) {
        ended_ = true;
        return 0.0;
    }
    const double next = cursor_ < events_.size() ? events_[cursor_].time : length_;
    return std::max(next - position_, 0.0);
}

// Moves the position on by the given seconds, plays what has become due and answers how long to
// wait for the next event; 0 means the song has ended.
double QzMidiSequencer::Tick(double seconds, double granularity) {
    readEvents();
    position_ += seconds;
    return advance(granularity);
}

double QzMidiSequencer::advance(double granularity) {
    while (!ended_) {
        // After the last event the length of the song is the last thing to wait for, so silence at
        // the end is played out too.
        const double next = cursor_ < events_.size() ? events_[cursor_].time : length_;
        // An event up to half a step ahead counts as due. With granularity 0.01 at position 1, an
        // event at 1.004 plays now, while one at 1.006 gives a wait of 0.006.
        if (next - position_ > granularity * 0.5) {
            return next - position_;
        }
        if (cursor_ < events_.size()) {
            dispatch(events_[cursor_++], false);
        } else {
            ended_ = true;
        }
    }
    return 0.0;
}

void QzMidiSequencer::dispatch(const Event& event, bool seeking) const {
    // Without callbacks events are dropped, but the callers still move the cursor past them.
    if (rt_ == nullptr) {
        return;
    }
    void* user = rt_->rtUserData;
    if (event.kind == Kind::SystemExclusive) {
        if (rt_->rt_systemExclusive != nullptr) {
            rt_->rt_systemExclusive(user, payload_.data() + event.offset, event.length);
        }
        return;
    }
    if (event.kind == Kind::DeviceSwitch) {
        // Sent while seeking as well, and before any channel is worked out. The text has no
        // terminating zero, so its length goes with it.
        if (rt_->rt_deviceSwitch != nullptr) {
            rt_->rt_deviceSwitch(user, event.track, reinterpret_cast<const char*>(payload_.data() + event.offset),
                                 event.length);
        }
        return;
    }
    const bool isNote = event.kind == Kind::NoteOn || event.kind == Kind::NoteOff ||
                        event.kind == Kind::NoteOffVelocity || event.kind == Kind::KeyPressure;
    if (seeking && isNote) {
        return;
    }
    // Asked again for each event, since a device switch may come between two. The answer is added
    // to the channel: 16 and channel 9 give 25. The sum is cut to eight bits.
    const std::size_t device = rt_->rt_currentDevice != nullptr ? rt_->rt_currentDevice(user, event.track) : 0;
    const auto channel = static_cast<std::uint8_t>(event.channel + device);
    const auto call = [&](auto callback, auto... args) {
        // A callback left null is skipped, so a player need only set the ones it uses.
        if (callback != nullptr) {
            callback(user, channel, args...);
        }
    };
    switch (event.kind) {
    case Kind::NoteOff:
        call(rt_->rt_noteOff, event.data1);
        break;
    case Kind::NoteOffVelocity:
        call(rt_->rt_noteOffVel, event.data1, event.data2);
        break;
    case Kind::NoteOn:
        call(rt_->rt_noteOn, event.data1, event.data2);
        break;
    case Kind::KeyPressure:
        call(rt_->rt_noteAfterTouch, event.data1, event.data2);
        break;
    case Kind::Controller:
        call(rt_->rt_controllerChange, event.data1, event.data2);
        break;
    case Kind::Program:
        call(rt_->rt_patchChange, event.data1);
        break;
    case Kind::ChannelPressure:
        call(rt_->rt_channelAfterTouch, event.data1);
        break;
    case Kind::PitchBend:
        // The high seven bits go first, the reverse of their order in the file.
        call(rt_->rt_pitchBend, event.data2, event.data1);
        break;
    // Both have already returned above and do not get here.
    case Kind::SystemExclusive:
    case Kind::DeviceSwitch:
        break;
    }
}

} // namespace qz
