/*
 * Checks the title and artist readers for ID3v2, FLAC, Ogg Vorbis and WAV against byte images
 * built in memory. Small helpers encode numbers and wrap bodies into frames, blocks, pages or
 * chunks, and joining them with + gives a whole file in which a single field can be made wrong.
 * Tables of such files are run in loops; damaged input is expected to give empty strings or what
 * was read before the damage, not an error. The last two tests use files from packages and from
 * ffmpeg, so the readers are not judged by these helpers alone.
 */
#include "core/AudioTags.h"

#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace qz {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes str(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Most significant byte first, keeping the low count bytes: be(300, 3) gives 00 01 2C.
Bytes be(std::uint32_t value, int count) {
    Bytes out;
    for (int i = count - 1; i >= 0; --i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    return out;
}

Bytes le32(std::uint32_t value) {
    return {std::uint8_t(value), std::uint8_t(value >> 8), std::uint8_t(value >> 16), std::uint8_t(value >> 24)};
}

// Seven bits per byte with the top bit clear, so 257 = 2 * 128 + 1 becomes 00 00 02 01. Values
// from 2^28 up do not fit.
Bytes syncsafe(std::uint32_t value) {
    return {std::uint8_t((value >> 21) & 0x7F), std::uint8_t((value >> 14) & 0x7F), std::uint8_t((value >> 7) & 0x7F),
            std::uint8_t(value & 0x7F)};
}

// ID3v2 tag: header with the body's size (or a declared one), then the body.
Bytes id3(std::uint8_t version, std::uint8_t flags, const Bytes& body, std::optional<std::uint32_t> declared = {}) {
    // The size leaves out the ten header bytes. Passing declared makes the header disagree with
    // the body, for truncated or overrun tags.
    return Bytes{'I', 'D', '3', version, 0, flags} + syncsafe(declared.value_or(std::uint32_t(body.size()))) + body;
}

Bytes frame3(std::string_view id, const Bytes& content) {
    return str(id) + be(std::uint32_t(content.size()), 4) + Bytes{0, 0} + content;
}
// Version 2.4 sizes are syncsafe, unlike those of frame3, and the bytes differ from 128 up. The
// 128-byte title frame in the tests is written 00 00 01 00, which would be 256 if read as a plain
// number.
Bytes frame4(std::string_view id, const Bytes& content) {
    return str(id) + syncsafe(std::uint32_t(content.size())) + Bytes{0, 0} + content;
}
Bytes frame2(std::string_view id, const Bytes& content) {
    return str(id) + be(std::uint32_t(content.size()), 3) + content;
}

void expectTags(const TitleArtist& tags, std::string_view title, std::string_view artist, const std::string& label) {
    EXPECT_EQ(tags.title, title) << label;
    EXPECT_EQ(tags.artist, artist) << label;
}

struct TagCase {
    const char* label;
    Bytes file;
    std::string title;
    std::string artist;
};

template <std::size_t N>
void expectCases(TitleArtist (*reader)(std::span<const std::uint8_t>), const TagCase (&cases)[N]) {
    for (const TagCase& c : cases) {
        expectTags(reader(c.file), c.title, c.artist, c.label);
    }
}

TEST(AudioTags, Id3TagSize) {
    const Bytes size257{0x00, 0x00, 0x02, 0x01};
    struct Case {
        const char* label;
        Bytes file;
        std::uint64_t expected;
    };
    // Expected sizes count the 10-byte header: 10 + 257 = 267, or 277 with the 10-byte footer of
    // version 4. A tag declared longer than the file is held to the file, 10 + 90 = 100, and 0x81
    // loses its top bit to give 10 + 1 = 11.
    const Case cases[] = {
        {"version 3 ignores the footer flag", Bytes{'I', 'D', '3', 3, 0, 0x10} + size257 + Bytes(300), 267},
        {"version 4 footer", Bytes{'I', 'D', '3', 4, 0, 0x10} + size257 + Bytes(300), 277},
        {"limited to the file", Bytes{'I', 'D', '3', 3, 0, 0} + size257 + Bytes(90), 100},
        {"top bits dropped", Bytes{'I', 'D', '3', 3, 0, 0, 0x80, 0x80, 0x80, 0x81} + Bytes(5), 11},
        {"nine bytes", Bytes{'I', 'D', '3', 3, 0, 0, 0, 0, 0}, 0},
        {"no tag", str("RIFF....WAVE"), 0},
        {"empty", {}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(id3TagSize(c.file), c.expected) << c.label;
    }
}

TEST(AudioTags, Id3Frames) {
    // The leading 0 is the encoding byte for Latin-1; 1 and 2 stand for UTF-16 and 3 for UTF-8 in
    // the cases below.
    const Bytes title = frame3("TIT2", Bytes{0} + str("Title"));
    const Bytes artist = frame3("TPE1", Bytes{0} + str("Artist"));
    const Bytes padding(16);
    // The title frame takes 10 + 6 = 16 bytes, so the declared 16 + 10 + 5 leaves five of the
    // artist's seven content bytes inside the tag and that frame is refused. The lengths
    // 0xFFFFFFFF and 0xFFFFFFF0 would wrap round if added to a header size in 32 bits. A 2.4
    // extended header counts its own four size bytes, so 6 covers 4 + 2, while 2.3 leaves them
    // out, so 6 covers the six bytes that follow.
    const TagCase cases[] = {
        {"2.3 both", id3(3, 0, title + artist + padding), "Title", "Artist"},
        {"UTF-16 with a byte-order mark", id3(3, 0, frame3("TIT2", {1, 0xFF, 0xFE, 0x41, 0x00}) + padding), "A", ""},
        {"UTF-16 big-endian without a mark", id3(3, 0, frame3("TIT2", {2, 0x00, 0x41, 0x00, 0x42}) + padding), "AB",
         ""},
        {"Latin-1", id3(3, 0, frame3("TIT2", {0, 0xE9}) + padding), "\u00e9", ""},
        {"UTF-8", id3(3, 0, frame3("TIT2", {3, 0xC3, 0xA9}) + padding), "\u00e9", ""},
        {"the last frame wins", id3(3, 0, title + frame3("TIT2", Bytes{0} + str("Second")) + padding), "Second", ""},
        {"an empty text replaces too", id3(3, 0, title + frame3("TIT2", {0, 0}) + padding), "", ""},
        {"encoding byte alone is ignored", id3(3, 0, title + frame3("TIT2", {0}) + artist + padding), "Title",
         "Artist"},
        {"padding ends the walk", id3(3, 0, title + padding + artist), "Title", ""},
        {"a frame running past the tag ends the walk",
         id3(3, 0, title + frame3("TPE1", Bytes{0} + str("Artist")), 16 + 10 + 5) + Bytes(40), "Title", ""},
        {"an oversized frame length", id3(3, 0, title + str("TPE1") + be(0xFFFFFFFF, 4) + Bytes{0, 0, 0} + padding),
         "Title", ""},
        {"tag cut by the end of the file", id3(3, 0, title + artist, 4000), "Title", "Artist"},
        {"2.2 frames", id3(2, 0, frame2("TT2", Bytes{0} + str("T2")) + frame2("TP1", Bytes{0} + str("A2")) + padding),
         "T2", "A2"},
        {"2.2 ignores 2.3 ids", id3(2, 0, frame2("TIT", Bytes{0} + str("no")) + padding), "", ""},
        {"2.4 syncsafe frame sizes",
         id3(4, 0, frame4("TIT2", Bytes{3} + Bytes(127, 'x')) + frame4("TPE1", Bytes{3} + str("B")) + padding),
         std::string(127, 'x'), "B"},
        {"2.4 extended header", id3(4, 0x40, syncsafe(6) + Bytes{1, 0} + title + padding), "Title", ""},
        {"2.3 extended header", id3(3, 0x40, be(6, 4) + Bytes(6) + title + padding), "Title", ""},
        {"extended header larger than the tag", id3(3, 0x40, be(0xFFFFFFF0, 4) + title + padding), "", ""},
        {"2.3 tag under 20 bytes", id3(3, 0, Bytes{'T', 'I', 'T', '2', 0, 0, 0, 1, 0}), "", ""},
        {"2.2 tag under 16 bytes", id3(2, 0, Bytes{'T', 'T', '2', 0, 0}), "", ""},
        {"no tag", str("fLaC") + Bytes(40), "", ""},
    };
    expectCases(readId3Tags, cases);
}

TEST(AudioTags, Id3Utf16) {
    struct Case {
        Bytes text;
        bool bigEndian;
        std::string expected;
    };
    // Without a mark, encoding 1 is read as little-endian. The pair D83D DE00 gives U+1F600, four
    // UTF-8 bytes, while a lone surrogate is kept as three bytes. D800 followed by 0000 gives
    // U+2400, which is the pair formula 0x10000 + 0 - 0xDC00, so that zero does not end the text
    // as a zero unit does elsewhere.
    const Case cases[] = {
        {{0xFF, 0xFE, 0x41, 0x00, 0x42, 0x00}, false, "AB"},
        {{0xFE, 0xFF, 0x00, 0x41}, false, "A"}, // the mark beats the encoding byte
        {{0x41, 0x00}, false, "A"},
        {{0x41, 0x00}, true, "\u4100"},
        {{0xFF, 0xFE}, false, ""},
        {{0xFF, 0xFE, 0x41}, false, ""},
        {{0x41}, false, ""},
        {{0x41, 0x00, 0x00, 0x00, 0x42, 0x00}, false, "A"},
        {{0x3D, 0xD8, 0x00, 0xDE}, false, "\xF0\x9F\x98\x80"},
        {{0x41, 0x00, 0x3D, 0xD8}, false, "A\xED\xA0\xBD"}, // a final high surrogate alone
        {{0x00, 0xDE, 0x41, 0x00},
         false,
         "\xED\xB8\x80"
         "A"},                                             // a low surrogate alone
        {{0x00, 0xD8, 0x00, 0x00}, false, "\xE2\x90\x80"}, // a zero after a high surrogate is consumed
        {{0x41, 0x00, 0x42}, false, "A"},                  // a final odd byte is dropped
        {{0xE9, 0x00, 0xAC, 0x20}, false, "\u00e9\u20ac"},
    };
    for (const Case& c : cases) {
        const Bytes content = Bytes{std::uint8_t(c.bigEndian ? 2 : 1)} + c.text;
        const Bytes file = id3(3, 0, frame3("TPE1", content) + Bytes(10));
        EXPECT_EQ(readId3Tags(file).artist, c.expected) << testing::PrintToString(c.text);
    }
}

// Vendor and comments each carry a little-endian length, with the comment count between them. The
// two-letter default vendor fixes the offsets patched in the VorbisComments test: 4 + 2 puts the
// count at byte 6.
Bytes vorbisBlock(const std::vector<std::string>& comments, std::string_view vendor = "qz") {
    Bytes out = le32(std::uint32_t(vendor.size())) + str(vendor) + le32(std::uint32_t(comments.size()));
    for (const std::string& comment : comments) {
        out = out + le32(std::uint32_t(comment.size())) + str(comment);
    }
    return out;
}

Bytes flacBlock(std::uint8_t type, const Bytes& body, bool last = false) {
    return Bytes{std::uint8_t(type | (last ? 0x80 : 0))} + be(std::uint32_t(body.size()), 3) + body;
}

TEST(AudioTags, Flac) {
    // In contrast to ID3, the first value wins, and an empty Artist= does not count as one, so
    // Band is taken.
    const Bytes comments = vorbisBlock({"title=First", "TITLE=Second", "Artist=", "ARTIST=Band"});
    const Bytes streamInfo(34);
    // The cut block declares 40 bytes and supplies 30. title=First ends after 25 and is complete,
    // yet nothing is returned: a block that does not fit in the file is given up whole.
    const TagCase cases[] = {
        {"first non-empty value wins", str("fLaC") + flacBlock(0, streamInfo) + flacBlock(4, comments, true), "First",
         "Band"},
        {"after an ID3v2 tag, whose texts are not used",
         id3(3, 0, frame3("TIT2", Bytes{0} + str("Id3")) + Bytes(10)) + str("fLaC") + flacBlock(4, comments, true),
         "First", "Band"},
        {"the last block ends the walk", str("fLaC") + flacBlock(0, streamInfo, true) + flacBlock(4, comments), "", ""},
        {"a block longer than the file", str("fLaC") + flacBlock(0, streamInfo) + Bytes{4, 0xFF, 0xFF, 0xFF} + comments,
         "", ""},
        {"comments cut short", str("fLaC") + Bytes{4, 0, 0, 40} + Bytes(comments.begin(), comments.begin() + 30), "",
         ""},
        {"no comment block", str("fLaC") + flacBlock(0, streamInfo, true), "", ""},
        {"not FLAC", str("fLaX") + flacBlock(4, comments), "", ""},
        {"three bytes", str("fLa"), "", ""},
    };
    expectCases(readFlacTags, cases);
}

TEST(AudioTags, VorbisComments) {
    auto flac = [](const Bytes& block) { return str("fLaC") + flacBlock(4, block, true); };
    Bytes countTwo = vorbisBlock({"", "TITLE=x"});
    Bytes countOne = countTwo;
    countOne[6] = 1; // the empty comment still counts, so TITLE=x is past the count
    // ARTIST=a takes bytes 10 to 21 with its length, so the length of TITLE=b is at 22 to 25 and
    // byte 25 is its highest: 7 becomes 0xFF000007.
    Bytes lyingLength = vorbisBlock({"ARTIST=a", "TITLE=b"});
    lyingLength[25] = 0xFF; // the length of TITLE=b
    const TagCase cases[] = {
        {"empty comment counts", flac(countTwo), "x", ""},
        {"count reached", flac(countOne), "", ""},
        {"no equals sign", flac(vorbisBlock({"TITLE", "ARTIST=a"})), "", "a"},
        {"key case is folded, value kept", flac(vorbisBlock({"tItLe=MiXeD"})), "MiXeD", ""},
        {"value repaired as Latin-1", flac(vorbisBlock({std::string("TITLE=\xE9")})), "\u00e9", ""},
        {"vendor longer than the block", flac(le32(1000) + str("qz") + le32(1)), "", ""},
        {"comment length past the end keeps what came before", flac(lyingLength), "", "a"},
        {"other keys ignored", flac(vorbisBlock({"ALBUM=x", "TITLEX=y"})), "", ""},
    };
    expectCases(readFlacTags, cases);
}

// One Ogg page holding the given segments; only the fields the reader looks at are meaningful.
Bytes oggPage(const std::vector<Bytes>& segments) {
    // Signature and 22 blank bytes put the segment count at offset 26 and the length table at 27.
    // Both are written as single bytes, so callers must keep the count and each segment at 255 or
    // less.
    Bytes page = str("OggS") + Bytes(22);
    page.push_back(std::uint8_t(segments.size()));
    Bytes body;
    for (const Bytes& segment : segments) {
        page.push_back(std::uint8_t(segment.size()));
        body = body + segment;
    }
    return page + body;
}

// Cuts a packet into lacing segments of 255 bytes and a final shorter one.
std::vector<Bytes> lace(const Bytes& packet) {
    std::vector<Bytes> segments;
    std::size_t at = 0;
    // Leaves a final segment under 255 bytes, possibly empty, since that is what ends a packet:
    // 510 bytes give 255, 255 and 0. The value of at never exceeds the size, so the subtraction
    // cannot wrap.
    for (; packet.size() - at >= 255; at += 255) {
        segments.emplace_back(packet.begin() + at, packet.begin() + at + 255);
    }
    segments.emplace_back(packet.begin() + at, packet.end());
    return segments;
}

TEST(AudioTags, OggVorbis) {
    const Bytes identification = Bytes{1} + str("vorbis") + Bytes(23);
    const Bytes comment = Bytes{3} + str("vorbis") + vorbisBlock({"TITLE=" + std::string(600, 't'), "ARTIST=Band"});
    const Bytes setup = Bytes{5} + str("vorbis") + Bytes(10);
    const std::vector<Bytes> laced = lace(comment);
    // The comment packet is 7 + 635 = 642 bytes, laced as 255, 255 and 132. The split below needs
    // a first segment that leaves the packet unfinished.
    ASSERT_EQ(laced.size(), 3u);
    const std::vector<Bytes> head(laced.begin(), laced.begin() + 1);
    const std::vector<Bytes> tail(laced.begin() + 1, laced.end());
    std::vector<Bytes> onePage = laced;
    // A third packet on the same page shows that the comment ends at its short segment, not at the
    // end of the page.
    onePage.push_back(setup);
    Bytes notComment = comment;
    notComment[0] = 1;
    const Bytes whole = oggPage({identification}) + oggPage(onePage);
    struct Case {
        const char* label;
        Bytes file;
        bool found;
    };
    // Cutting 20 bytes removes the 17-byte setup packet and 3 bytes of the comment itself, and
    // then no tag is returned. The 26-byte file stops just before the segment count.
    const Case cases[] = {
        {"one page", whole, true},
        {"across pages", oggPage({identification}) + oggPage(head) + oggPage(tail), true},
        {"first packet across pages", oggPage(lace(identification + Bytes(300))) + oggPage(laced), true},
        {"pages end first", oggPage({identification}) + oggPage(head), false},
        {"segment past the end", Bytes(whole.begin(), whole.end() - 20), false},
        {"second packet not a comment header", oggPage({identification}) + oggPage(lace(notComment)), false},
        {"not Ogg", str("OggX") + Bytes(40), false},
        {"26 bytes", Bytes(whole.begin(), whole.begin() + 26), false},
    };
    for (const Case& c : cases) {
        const TitleArtist tags = readOggVorbisTags(c.file);
        EXPECT_EQ(tags.title, c.found ? std::string(600, 't') : "") << c.label;
        EXPECT_EQ(tags.artist, c.found ? "Band" : "") << c.label;
    }
}

Bytes chunk(std::string_view id, const Bytes& body) {
    Bytes out = str(id) + le32(std::uint32_t(body.size())) + body;
    // RIFF chunks start on even offsets. The pad byte is not counted in the size, so a reader has
    // to skip it separately or it would misread the next id.
    if (body.size() % 2 != 0) {
        out.push_back(0);
    }
    return out;
}

TEST(AudioTags, Wav) {
    // The RIFF size stays 0 and the tags are still expected, so the reader must not rely on it.
    const Bytes header = str("RIFF") + le32(0) + str("WAVE");
    const Bytes fmt = chunk("fmt ", Bytes(16));
    const Bytes info = chunk("LIST", str("INFO") + chunk("INAM", str("Nome")) + chunk("IART", str("Artista")));
    // A second LIST replaces just the fields it holds: Dopo overwrites Nome and Artista stays. An
    // oversized chunk ends the walk, so the LIST after it is not seen, but an oversized sub-chunk
    // keeps the artist already read.
    const TagCase cases[] = {
        {"after fmt", header + fmt + info, "Nome", "Artista"},
        {"odd chunk before LIST", header + chunk("junk", Bytes(3)) + info, "Nome", "Artista"},
        {"odd sub-chunk", header + chunk("LIST", str("INFO") + chunk("INAM", str("abc")) + chunk("IART", str("d"))),
         "abc", "d"},
        {"last one wins", header + info + chunk("LIST", str("INFO") + chunk("INAM", str("Dopo"))), "Dopo", "Artista"},
        {"LIST of another type", header + chunk("LIST", str("adtl") + chunk("INAM", str("no"))), "", ""},
        {"Latin-1 text", header + chunk("LIST", str("INFO") + chunk("INAM", {0xE8})), "\u00e8", ""},
        {"chunk longer than the file", header + str("data") + le32(0xFFFFFFFF) + Bytes(8) + info, "", ""},
        {"sub-chunk longer than its LIST",
         header + chunk("LIST", str("INFO") + chunk("IART", str("A")) + str("INAM") + le32(1000)), "", "A"},
        {"19 bytes", Bytes(header.begin(), header.end()) + Bytes(7), "", ""},
    };
    expectCases(readWavTags, cases);
}

TEST(AudioTags, RealFilesFromPackages) {
    const Bytes bounce = test::readBytes(test::fixture("basic256/usr/share/doc/basic256/examples/sound/bounce.mp3"));
    expectTags(readId3Tags(bounce), "Things and Stuff 19 Jun 2010", "Patrick Perdue", "ID3v2.3");
    // Its tags are only in ID3v1 at the end of the file, which is not read.
    const Bytes beep = test::readBytes(test::fixture("basic256/usr/share/doc/basic256/examples/sprites/beep.mp3"));
    // Confirms that the file does carry an ID3v1 block, 128 bytes starting with TAG; without it
    // the empty result would show nothing.
    ASSERT_EQ(std::string(beep.end() - 128, beep.end() - 125), "TAG");
    expectTags(readId3Tags(beep), "", "", "ID3v1 only");
    const Bytes flac = test::readBytes(test::fixture("whipper/usr/lib/python3/dist-packages/whipper/test/track.flac"));
    expectTags(readFlacTags(flac), "", "", "comment only");
    const Bytes bell =
        test::readBytes(test::fixture("sound-theme-freedesktop/usr/share/sounds/freedesktop/stereo/bell.oga"));
    expectTags(readOggVorbisTags(bell), "", "", "untagged Ogg");
}

// Files written by a real encoder, with a title long enough to spread the Ogg comment header over
// several pages.
TEST(AudioTags, FilesWrittenByFfmpeg) {
    test::TempDir dir;
    // An Ogg page holds at most 255 * 255 = 65025 bytes of data, so this title forces the comment
    // packet onto further pages. The shell gets the whole command as one argument, which Linux
    // limits to 128 KiB, so the title cannot grow freely.
    const std::string title = "\u00dcber " + std::string(70000, 'x');
    const std::string artist = "Band \u00e9";
    auto make = [&](const std::string& name, const std::string& codec) {
        const std::filesystem::path path = dir.path() / name;
        // Title and artist go to the shell in single quotes, so neither may contain one. ffmpeg
        // has to be on the PATH with the encoders named below.
        const std::string command = "ffmpeg -v error -nostdin -y -f lavfi -i sine=d=0.1 -c:a " + codec +
                                    " -metadata title='" + title + "' -metadata artist='" + artist + "' '" +
                                    path.string() + "'";
        // The lambda returns bytes, so a fatal ASSERT, which returns void, would not compile here.
        EXPECT_EQ(std::system(command.c_str()), 0) << name;
        return test::readBytes(path);
    };
    expectTags(readOggVorbisTags(make("a.ogg", "libvorbis")), title, artist, "ogg");
    expectTags(readFlacTags(make("a.flac", "flac")), title, artist, "flac");
    expectTags(readId3Tags(make("a.mp3", "libmp3lame")), title, artist, "mp3");
    expectTags(readWavTags(make("a.wav", "pcm_s16le")), title, artist, "wav");
}

} // namespace
} // namespace qz
