/*
 * Exercises the engine's C interface from a fresh handle to process exit: listing, playback,
 * archives, refusals and clean-up. Most tests put real or hand-built files in the work folder,
 * pass their paths to the engine, then compare its status, its JSON text and its last error with
 * fixed values. Playback advances on its own, so position checks poll instead of sleeping for a
 * set time. The setters without an engine argument act on the whole process, so a test that points
 * one at a path sets it back to null where later tests could be affected.
 */
#include "EngineApi.h"

#include "core/SourceFile.h"

#include "support/Zip.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string_view>
#include <vector>

namespace qz {
namespace {

using nlohmann::json;
using test::api;
using test::fixture;
using test::InterfaceTest;

// The backends registered so far, in their fixed order; each new backend adds its line here.
const std::pair<const char*, const char*> kBackends[] = {
    {"miniaudio", "libsndfile: file audio (MP3, FLAC, WAV, Ogg Vorbis)"},
    {"xa", "XA ADPCM: l'audio in streaming dei CD della PlayStation"},
    {"gme", "game-music-emu: console (NSF, SPC, GBS, VGM/VGZ, HES, KSS, AY, SAP, GYM)"},
    {"sid", "libsidplayfp: Commodore 64 (PSID, RSID) con reSIDfp"},
    {"atariaudio", "Atari ST: programmi SNDH su un 68000 emulato e brani YM (da YM2 a YM6, anche compressi LHA) su un "
                   "YM2149 emulato"},
    {"psf", "UPSE: PlayStation (PSF, MiniPSF)"},
    {"qsf", "z80ex: QSound delle schede arcade Capcom (QSF), senza gli effetti del DSP"},
    {"gsf", "mGBA: Game Boy Advance (GSF)"},
    {"vgmstream", "FFmpeg: l'audio in streaming dei giochi, con i loop (ADX, HCA, BRSTM, BFSTM, BCSTM, AST, GENH, ADS, "
                  "VAG, MSF, XVAG, FSB, SCD, ...)"},
    {"ffmpeg", "FFmpeg: file audio (M4A, ALAC, Opus, AIFF, WMA, Monkey's Audio, WavPack, Musepack, ...)"},
    {"mdx", "Sharp X68000: brani MDX (con i campioni PDX) sul driver di Quaverlark, con YM2151 e MSM6258 emulati"},
    {"s98", "S98: log dei chip dei computer giapponesi (YM2608, YM2203, YM2151, YM2612, PSG)"},
    {"zxtune", "ZX Spectrum e Amstrad CPC: moduli di Pro Tracker 1, 2 e 3 e Vortex Tracker (PT1, PT2, PT3, TXT, anche "
               "TurboSound), di Sound Tracker e Sound Tracker Pro (STC, ST1, ST3, STP), di ASC Sound Master (ASC, AS0), di "
               "SQ-Tracker (SQT), di Pro Sound Creator (PSC), di Fast Tracker (FTC), di Global Tracker (GTR) e di Pro "
               "Sound Maker (PSM), e flussi PSG e AYC, con i player di Quaverlark su un AY-3-8910 emulato"},
    {"88emu", "88emu: MIDI su Roland Sound Canvas e MT-32 emulati (MID, RMI, XMI, MUS, HMI, HMP; servono le ROM)"},
    {"fluidsynth", "FluidSynth: MIDI su un SoundFont, di serie GeneralUser GS (MID, RMI, XMI, MUS, HMI, HMP)"},
    {"adlmidi",
     "Nuked OPL3 (AdPlug): MIDI su chip FM OPL3 emulati, banco GENMIDI di FreeDM (MID, RMI, XMI, MUS, HMI, HMP)"},
    {"adplug", "AdPlug: formati AdLib dei giochi DOS (RAD, HSC, D00, A2M, CMF, IMF, DRO, ROL, ...)"},
    {"openmpt", "libopenmpt: moduli tracker (MOD, XM, S3M, IT, MED, OKT, ...)"},
};

const std::string kFlac = "whipper/usr/lib/python3/dist-packages/whipper/test/track.flac";
const std::string kMp3 = "basic256/usr/share/doc/basic256/examples/sound/bounce.mp3";
const std::string kOgg = "sound-theme-freedesktop/usr/share/sounds/freedesktop/stereo/alarm-clock-elapsed.oga";
const std::string kWav = "gemdropx/usr/share/games/gemdropx/sounds/begin.wav"; // mono, 8 kHz

TEST_F(InterfaceTest, FreshHandleAnswersItsListsAndAnEmptyTrack) {
    EXPECT_STREQ(api().qz_engine_last_error(engine), "");
    std::string expected = "[";
    for (const auto& [name, description] : kBackends) {
        // The text is still just "[" for the first entry, so only later ones get a comma. The
        // descriptions hold no double quotes or backslashes, so they can be joined without
        // escaping.
        expected += std::string(expected.size() > 1 ? "," : "") + "{\"name\":\"" + name + "\",\"description\":\"" +
                    description + "\"}";
    }
    expected += "]";
    // Compared as text rather than parsed, so the order of the backends and of the keys counts
    // too.
    EXPECT_EQ(api().qz_engine_backends(engine), expected);

    const QzStatus s = status();
    EXPECT_EQ(std::vector<int>({s.state, s.subsong, s.subsongCount, s.reserved}), std::vector<int>({0, 0, 0, 0}));
    EXPECT_EQ(s.position, 0.0);
    EXPECT_EQ(s.duration, -1.0);
    // With no track the two views differ: the status gives 0 subsongs and a duration of -1, while
    // this text gives 1 and null.
    EXPECT_STREQ(api().qz_engine_track_info(engine),
                 "{\"file\":\"\",\"packers\":[],\"backend\":\"\",\"format\":\"\",\"player\":\"\",\"platform\":\"\","
                 "\"title\":\"\",\"author\":\"\",\"subsongCount\":1,\"currentSubsong\":0,\"duration\":null,"
                 "\"channels\":[]}");
    // Filled with 7 so that a write would show. A frame count of zero or less must return 0 and
    // leave the buffer alone.
    std::vector<float> scope(64, 7.0f);
    EXPECT_EQ(api().qz_engine_scope(engine, scope.data(), 0), 0);
    EXPECT_EQ(api().qz_engine_scope(engine, scope.data(), -5), 0);
    EXPECT_EQ(scope[0], 7.0f);

    const json devices = json::parse(api().qz_engine_roland_devices(engine));
    ASSERT_TRUE(devices.is_array());
    // The list may be empty, so only the family of the devices that are reported is checked.
    for (const json& device : devices) {
        EXPECT_TRUE(device["family"] == "la" || device["family"] == "gs");
    }
    api().qz_set_soundfont("/some/bank.sf2");
    EXPECT_STREQ(api().qz_engine_soundfont(engine), "/some/bank.sf2");
    // The SoundFont is not tied to a handle, so it is cleared again for the tests that follow.
    // Null reads back as an empty string.
    api().qz_set_soundfont(nullptr);
    EXPECT_STREQ(api().qz_engine_soundfont(engine), "");
    api().qz_set_uade_data_dir(nullptr);
    api().qz_add_roland_rom_dir(nullptr);
    api().qz_set_roland_device(nullptr);
}

TEST_F(InterfaceTest, CollectsATreeInOrderWithDisplayNames) {
    // The tree mixes what must be listed with what must be passed over: a text file, a hidden
    // folder, a hidden file, an unplayable archive member and a damaged archive.
    const auto root = work.path() / "music";
    copy(kWav, "music/01-tone.wav");
    write("music/02-notes.txt", "not music at all\n");
    copy(kFlac, "music/B.flac");
    copy(kMp3, "music/a/song.mp3");
    copy(kWav, "music/.hidden/x.wav");
    copy(kWav, "music/.y.wav");
    const auto box = test::writeZip(root / "box.zip", {
                                                          {"music/", "", test::ZipMember::Kind::Folder},
                                                          {"music/deep/tone.wav", member(kWav)},
                                                          {"music/readme.txt", "words"},
                                                          {"z.oga", member(kOgg)},
                                                      });
    auto broken = box;
    // Spoils the first byte of one member's local header, the P of its signature, in a copy of the
    // archive. box.zip itself stays intact.
    broken[test::localHeaderOffset(broken, 2)] = 'X';
    test::writeBytes(root / "broken.zip", broken);

    const char* text = api().qz_engine_collect(engine, root.c_str());
    ASSERT_NE(text, nullptr) << api().qz_engine_last_error(engine);
    const json tracks = json::parse(text);
    const std::string r = root.string();
    // The order is that of the bytes in the names: B comes before a, and the folder a takes its
    // place among the files, ahead of box.zip. broken.zip adds no entry and does not make the
    // whole listing fail.
    const std::vector<std::pair<std::string, bool>> expected = {
        {r + "/01-tone.wav", false},    {r + "/B.flac", false},
        {r + "/a/song.mp3", false},     {r + "/box.zip > music/deep/tone.wav", true},
        {r + "/box.zip > z.oga", true},
    };
    ASSERT_EQ(tracks.size(), expected.size()) << text;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const json& track = tracks[i];
        EXPECT_EQ(track["name"], expected[i].first);
        EXPECT_EQ(track["archive"], expected[i].second);
        const std::string path = track["path"];
        if (expected[i].second) {
            std::string ref = expected[i].first;
            // The reference of an archive member is its display name with the three characters " >
            // " turned into a slash, so "box.zip > z.oga" becomes "box.zip/z.oga".
            ref.replace(ref.find(" > "), 3, "/");
            EXPECT_EQ(track["ref"], ref);
            // For a member, `path` is a copy extracted under the temporary folder, while `ref`
            // keeps naming it through its archive.
            EXPECT_TRUE(path.starts_with((tmp.path() / "quaverlark-").string())) << path;
        } else {
            EXPECT_EQ(track["ref"], expected[i].first);
            EXPECT_EQ(path, expected[i].first);
        }
        // The extracted copies must still be there after the call has returned.
        EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
    }

    // A reference may go on into an archive's folder. Only the tone is under music/: the readme is
    // not playable and z.oga lies outside.
    const char* part = api().qz_engine_collect(engine, (r + "/box.zip/music").c_str());
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(json::parse(part).size(), 1u);
    // The damaged archive was skipped silently inside the tree, but asking for it directly is an
    // error.
    EXPECT_EQ(api().qz_engine_collect(engine, (r + "/broken.zip").c_str()), nullptr);
    EXPECT_TRUE(std::string(api().qz_engine_last_error(engine)).starts_with("archivio danneggiato: "));
    // Hidden entries are skipped only while walking a tree; a hidden folder named by the caller is
    // listed.
    EXPECT_STREQ(api().qz_engine_collect(engine, (r + "/.hidden").c_str()),
                 ("[{\"path\":\"" + r + "/.hidden/x.wav\",\"ref\":\"" + r + "/.hidden/x.wav\",\"name\":\"" + r +
                  "/.hidden/x.wav\",\"archive\":false}]")
                     .c_str());
    EXPECT_EQ(api().qz_engine_collect(engine, nullptr), nullptr);
    EXPECT_STREQ(api().qz_engine_last_error(engine), "basic_string: construction from null is not valid");

    // The old handle is destroyed and replaced so that TearDown has a live one. The check then
    // also shows that creating an engine leaves no extraction folder behind.
    api().qz_engine_destroy(engine);
    engine = api().qz_engine_create(48000);
    EXPECT_TRUE(tmp.extractionFolders().empty()) << "destroying the handle removed every extraction";
}

struct PlayCase {
    std::string fixture;
    std::string format;
    std::string title;
    std::string author;
};

TEST_F(InterfaceTest, PlaysOrdinaryAudioFiles) {
    const PlayCase cases[] = {
        {kFlac, "FLAC", "", ""},
        {kMp3, "MP3", "Things and Stuff 19 Jun 2010", "Patrick Perdue"},
        {kOgg, "Ogg Vorbis", "", ""},
        {kWav, "WAV", "", ""},
    };
    // Each play replaces the track of the round before, with no stop in between.
    for (const PlayCase& c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::string path = fixture(c.fixture).string();
        ASSERT_EQ(api().qz_engine_play(engine, path.c_str()), 0) << api().qz_engine_last_error(engine);
        EXPECT_EQ(status().state, 1);
        const double start = status().position;
        // Growth is measured from a position read after the start, so a position that is merely
        // above zero but stuck would not pass.
        EXPECT_TRUE(eventually([&] { return status().position > start; })) << "the position grows";

        const json info = trackInfo();
        EXPECT_EQ(info["file"], std::filesystem::path(path).filename().string());
        EXPECT_EQ(info["packers"], json::array());
        EXPECT_EQ(info["backend"], "miniaudio");
        EXPECT_EQ(info["format"], c.format);
        EXPECT_EQ(info["platform"], "audio");
        EXPECT_EQ(info["title"], c.title);
        EXPECT_EQ(info["author"], c.author);
        EXPECT_EQ(info["subsongCount"], 1);
        EXPECT_TRUE(info["duration"].is_number());
        EXPECT_EQ(info["channels"], json::array());
        // Rounding to three decimals moves a value by at most 0.0005: 6.1277 would be written
        // 6.128, which is 0.0003 away.
        EXPECT_NEAR(status().duration, info["duration"].get<double>(), 0.0005) << "the text has three decimals";
    }
}

TEST_F(InterfaceTest, PausesSeeksStopsAndShowsTheScope) {
    const std::string path = fixture(kMp3).string();
    ASSERT_EQ(api().qz_engine_play(engine, path.c_str()), 0);
    // Waits until some audio has been played, otherwise the scope could rightly return no frames.
    ASSERT_TRUE(eventually([&] { return status().position > 0.05; }));

    std::vector<float> scope(2 * 4096);
    const int frames = api().qz_engine_scope(engine, scope.data(), 4096);
    EXPECT_GT(frames, 0);
    EXPECT_LE(frames, 4096);

    api().qz_engine_set_paused(engine, 1);
    // The states seen here are 0 for stopped, 1 for playing and 2 for paused.
    EXPECT_EQ(status().state, 2);
    api().qz_engine_set_paused(engine, 0);
    EXPECT_EQ(status().state, 1);

    api().qz_engine_seek(engine, 3.0);
    // The new position must show at once, without polling. The tolerance leaves room for playback
    // that is already moving on.
    EXPECT_NEAR(status().position, 3.0, 0.05);
    EXPECT_TRUE(eventually([&] { return status().position > 3.0; }));
    api().qz_engine_select_subsong(engine, 1); // only one subsong: nothing happens
    EXPECT_GT(status().position, 3.0);
    api().qz_engine_set_channel_muted(engine, 0, 1); // no voices: nothing happens
    api().qz_engine_set_volume(engine, 0.5f);
    api().qz_engine_set_vividtone(engine, 1.0f);
    // The calls that had nothing to act on must not have recorded an error either.
    EXPECT_STREQ(api().qz_engine_last_error(engine), "");

    api().qz_engine_stop(engine);
    // A stop drops the track, so its duration and backend go, but the name of the file stays.
    const QzStatus s = status();
    EXPECT_EQ(s.state, 0);
    EXPECT_EQ(s.duration, -1.0);
    EXPECT_EQ(trackInfo()["file"], "bounce.mp3") << "the last played file is still named";
    EXPECT_EQ(trackInfo()["backend"], "");
}

TEST_F(InterfaceTest, PlaysArchiveMembersAndReportsFailures) {
    const auto box = work.path() / "box.zip";
    test::writeZip(box, {{"sub/tone.wav", member(kWav)}});
    const auto notes = write("notes.txt", "not music at all\n");

    // A member is played by the archive's path, a slash and the member's path inside it.
    ASSERT_EQ(api().qz_engine_play(engine, (box.string() + "/sub/tone.wav").c_str()), 0)
        << api().qz_engine_last_error(engine);
    EXPECT_EQ(trackInfo()["file"], "tone.wav");
    EXPECT_EQ(tmp.extractionFolders().size(), 1u);

    struct Case {
        std::string ref;
        std::string message;
    };
    // Covers four separate refusals: a file that is not music, an ordinary file used as if it were
    // an archive, a member the archive lacks, and a file that does not exist.
    const Case cases[] = {
        {notes.string(), "formato non riconosciuto"},
        {notes.string() + "/song.wav", notes.string() + " non è un archivio"},
        {box.string() + "/sub/missing.wav", "nessun file sub/missing.wav nell'archivio"},
        {(work.path() / "missing.wav").string(), "impossibile aprire " + (work.path() / "missing.wav").string()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(api().qz_engine_play(engine, c.ref.c_str()), -1) << c.ref;
        EXPECT_EQ(api().qz_engine_last_error(engine), c.message);
        // The tone from the archive was playing before the first of these, so a failed play also
        // ends the track that came before it.
        EXPECT_EQ(status().state, 0) << "a failed play leaves no track";
    }
    EXPECT_EQ(api().qz_engine_play(engine, nullptr), -1);
    EXPECT_STREQ(api().qz_engine_last_error(engine), "basic_string: construction from null is not valid");
    EXPECT_EQ(trackInfo()["file"], "tone.wav") << "failed plays keep the last file";

    ASSERT_EQ(api().qz_engine_play(engine, fixture(kWav).c_str()), 0);
    // The last error is therefore meaningful only after a call has reported failure; its text
    // alone does not say whether the latest call worked.
    EXPECT_STREQ(api().qz_engine_last_error(engine), "basic_string: construction from null is not valid")
        << "a success clears nothing";
    api().qz_engine_destroy(engine);
    // Cleared so that TearDown destroys null instead of the same handle twice.
    engine = nullptr;
    EXPECT_TRUE(tmp.extractionFolders().empty());
}

// No backend plays PC-98 PMD or FMP songs or Amiga custom-player music; the folders the application
// hands over for them are still taken and change nothing else.
TEST_F(InterfaceTest, AmigaAndPc98FoldersAreTakenWhileTheirMusicStaysUnrecognised) {
    const json backends = json::parse(api().qz_engine_backends(engine));
    for (const json& backend : backends) {
        EXPECT_NE(backend["name"], "fmplayer");
        EXPECT_NE(backend["name"], "uade");
    }
    // The folders are given content and registered before the songs are tried, so the refusals
    // below happen with them in place.
    write("roms/pc98/sound/YM2608_ADPCM_ROM.BIN", std::string(8192, '\x5A'));
    api().qz_add_roland_rom_dir((work.path() / "roms").c_str());
    api().qz_set_uade_data_dir((work.path() / "uade").c_str());

    // A PMD song: version byte, part offsets, each part ending at once.
    std::string pmd(1, '\0');
    for (int part = 0; part < 12; ++part) {
        // One version byte and twelve two-byte offsets put the first part at 1 + 24 = 25. Each
        // part is a single byte, so the part numbered 3 starts at 28. The low byte comes first.
        pmd += static_cast<char>(25 + part);
        pmd += '\0';
    }
    pmd += std::string(12, '\x80');
    // Ten characters and 502 zeros make 512 bytes.
    std::string tfmx = "TFMX-SONG " + std::string(502, '\0');
    const std::filesystem::path songs[] = {
        write("pc98/song.m2", pmd),
        write("pc98/song.opi", "FMC" + std::string(200, '\1')),
        write("amiga/mdat.demo", tfmx),
        write("amiga/song.cust", "\0\0\x03\xF3" + std::string(300, '\0')),
    };
    // The sample file that goes with mdat.demo, so that its absence cannot be the reason for the
    // refusal.
    write("amiga/smpl.demo", std::string(1024, '\0'));
    for (const auto& song : songs) {
        EXPECT_EQ(api().qz_engine_play(engine, song.c_str()), -1) << song;
        EXPECT_STREQ(api().qz_engine_last_error(engine), "formato non riconosciuto") << song;
    }
    // A common module must still be recognised and play after these refusals, with the extra
    // folders still set.
    const std::string module = fixture("tecnoballz-data/usr/share/games/tecnoballz/musics/area2-game.mod").string();
    ASSERT_EQ(api().qz_engine_play(engine, module.c_str()), 0) << api().qz_engine_last_error(engine);
    EXPECT_EQ(trackInfo()["backend"], "openmpt");
    EXPECT_TRUE(eventually([&] { return status().position > 0.05; }));
    // This setting outlives the engine and names a folder inside the test's own work folder, so it
    // is reset.
    api().qz_set_uade_data_dir(nullptr);
}

// A WAV file whose data chunk is empty opens and ends before its first frame.
TEST_F(InterfaceTest, ATrackThatEndsBeforeItsFirstFrameFailsPlayAndExport) {
    using namespace std::string_literals;
    // The s suffix makes a string of the literal's full length; as a plain C string it would end
    // at the first zero byte. The RIFF size 0x24 is 36, exactly the rest of the header, and the
    // data length is 0.
    const auto empty = write("empty.wav", "RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x02\0\x44\xAC\0\0"
                                          "\x10\xB1\x02\0\x04\0\x10\0data\0\0\0\0"s);
    const std::string message = "il brano finisce prima di produrre audio";
    // Something is playing first, so state 0 afterwards shows that the failed play ended it.
    ASSERT_EQ(api().qz_engine_play(engine, fixture(kWav).c_str()), 0);
    EXPECT_EQ(api().qz_engine_play(engine, empty.c_str()), -1);
    EXPECT_EQ(api().qz_engine_last_error(engine), message);
    EXPECT_EQ(status().state, 0);

    const auto out = work.path() / "empty-out.wav";
    // The lack of audio is found before the export starts, so the call itself fails and no output
    // file is left.
    EXPECT_EQ(
        api().qz_engine_export(engine, empty.c_str(), 0, out.c_str(), 0.0f, nullptr, 0, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(api().qz_engine_last_error(engine), message);
    EXPECT_FALSE(std::filesystem::exists(out));
}

// A file of an old Latin-1 collection is listed under a reference that reaches it, and plays.
TEST_F(InterfaceTest, FilesWhoseNamesAreNotUtf8AreListedAndPlay) {
    const auto folder = work.path() / "latin";
    // E9 is é in Latin-1, but on its own it is not valid UTF-8.
    copy(kWav, "latin/caf\xE9.wav");
    // The parser throws on malformed UTF-8, so the raw byte cannot stand in the listing as it is.
    const json tracks = json::parse(api().qz_engine_collect(engine, folder.c_str()));
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0]["name"], (folder / "café.wav").string()) << "shown repaired";
    // The repaired name matches no file on disk, so play and export have to be given the
    // reference.
    const std::string ref = tracks[0]["ref"];
    EXPECT_EQ(tracks[0]["path"], ref);
    ASSERT_EQ(api().qz_engine_play(engine, ref.c_str()), 0) << api().qz_engine_last_error(engine);
    EXPECT_EQ(trackInfo()["file"], "café.wav");
    const auto out = work.path() / "out.wav";
    EXPECT_EQ(api().qz_engine_export(engine, ref.c_str(), 0, out.c_str(), 0.0f, nullptr, 0, nullptr, nullptr, nullptr),
              0)
        << api().qz_engine_last_error(engine);
}

// Bytes of `size` on disk: `start`, a hole of zeros, and `tone` at `toneAt`.
std::filesystem::path sparseFile(const std::filesystem::path& path, const std::string& start, std::uint64_t size,
                                 std::uint64_t toneAt = 0, const std::string& tone = {}) {
    {
        // The inner block closes the stream, which writes `start` to disk before the file is
        // resized.
        std::ofstream out(path, std::ios::binary);
        out << start;
    }
    // Growing the file fills the new part with zeros, which file systems that support holes do not
    // store, so even gigabytes cost little space.
    std::filesystem::resize_file(path, size);
    // Opened for reading and writing because output alone would empty the file. With the default
    // empty tone nothing more is written.
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(toneAt));
    out << tone;
    return path;
}

// Low byte first: 44100 is 0xAC44 and becomes 44 AC 00 00.
std::string le32(std::uint32_t v) {
    return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}
// High byte first: 44100 becomes 00 00 AC 44.
std::string be32(std::uint32_t v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// Two seconds of a square wave in 16-bit stereo at 44100 Hz, in the given byte order.
std::string squareWave(bool bigEndian) {
    std::string samples;
    for (int frame = 0; frame < 2 * 44100; ++frame) {
        // The sign flips every 50 frames, a period of 100 frames or 441 Hz. With a low byte of
        // zero the samples are 0x4000 and 0xC000, that is 16384 and -16384, half of full scale.
        const char high = frame / 50 % 2 == 0 ? 0x40 : static_cast<char>(0xC0);
        for (int side = 0; side < 2; ++side) {
            samples += bigEndian ? std::string{high, 0} : std::string{0, high};
        }
    }
    return samples;
}

// Recordings too large to be read before a backend claims them play from the file itself.
TEST_F(InterfaceTest, LargeRecordingsPlayFromTheFileItself) {
    constexpr std::uint32_t kData = 300u << 20; // beyond what any backend may hold in memory
    // 314572800 bytes at 4 bytes a frame and 44100 frames a second last about 1783.3 s, so the two
    // seconds of tone at 1780 s still fit before the end.
    constexpr double kSeconds = kData / 4.0 / 44100;
    constexpr double kToneAt = 1780;
    // Converted to a whole number of frames before multiplying by 4, so the tone starts on a frame
    // boundary. Any other offset would mix up the bytes of the samples.
    const std::uint64_t toneByte = static_cast<std::uint64_t>(kToneAt * 44100) * 4;
    // The same audio under a little-endian WAV header and a big-endian AU header, which different
    // backends take. Header pieces with zero bytes inside are built with an explicit length of 4,
    // as they would otherwise be cut short.
    const struct {
        std::string name;
        std::string header;
        bool bigEndian;
        const char* backend;
    } cases[] = {
        {"long.wav",
         "RIFF" + le32(36 + kData) + "WAVEfmt " + le32(16) + std::string("\x01\0\x02\0", 4) + le32(44100) +
             le32(44100 * 4) + std::string("\x04\0\x10\0", 4) + "data" + le32(kData),
         false, "miniaudio"},
        {"long.au", ".snd" + be32(24) + be32(kData) + be32(3) + be32(44100) + be32(2), true, "ffmpeg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = sparseFile(work.path() / c.name, c.header, c.header.size() + kData,
                                     c.header.size() + toneByte, squareWave(c.bigEndian));
        ASSERT_EQ(api().qz_engine_play(engine, path.c_str()), 0) << api().qz_engine_last_error(engine);
        EXPECT_EQ(trackInfo()["backend"], c.backend);
        EXPECT_NEAR(status().duration, kSeconds, 0.1);
        api().qz_engine_seek(engine, kToneAt);
        // Waits 0.3 s into the tone so that the tenth of a second read from the scope lies wholly
        // inside it.
        ASSERT_TRUE(eventually([&] { return status().position > kToneAt + 0.3; }));
        std::vector<float> frames(2 * 4800);
        const std::int32_t got = api().qz_engine_scope(engine, frames.data(), 4800);
        ASSERT_GT(got, 0);
        // The tone peaks near 0.5 and the hole around it is silent, so this shows that the seek
        // reached the right bytes. Read in the wrong byte order, 0x4000 would be 0x0040, about
        // 0.002, and fail too.
        EXPECT_GT(*std::max_element(frames.begin(), frames.begin() + 2 * got), 0.2f);
    }
}

// A file no backend claims is refused after its first bytes; one beyond 256 MiB that a backend
// would have to hold in memory is refused with the reason.
TEST_F(InterfaceTest, LargeFilesAreRefusedWithoutBeingReadWhole) {
    // One byte over 4 GiB, a size that no longer fits in 32 bits.
    const auto video = sparseFile(work.path() / "video.bin", "\x01\x02", (std::uint64_t{4} << 30) + 1);
    EXPECT_EQ(api().qz_engine_play(engine, video.c_str()), -1);
    EXPECT_STREQ(api().qz_engine_last_error(engine), "formato non riconosciuto");
    // The first five bytes are the NSF signature, which makes a backend claim the file; at one
    // byte over the limit it then has to refuse it. The error therefore names that backend instead
    // of calling the format unknown.
    const auto tune = sparseFile(work.path() / "tune.nsf", "NESM\x1a", kMaxUnpackedSize + 1);
    EXPECT_EQ(api().qz_engine_play(engine, tune.c_str()), -1);
    EXPECT_STREQ(api().qz_engine_last_error(engine),
                 "nessun backend è riuscito ad aprire il file:\n  gme: file troppo grande da leggere in memoria "
                 "(oltre 256 MiB)");
}

// The application never destroys its engine: a process that ends normally while a track plays
// must still take its extraction folders with it.
TEST_F(InterfaceTest, ANormalExitRemovesTheFoldersOfAnEngineNeverDestroyed) {
    const auto box = work.path() / "box.zip";
    test::writeZip(box, {{"tone.wav", member(kWav)}});
    // The child leaves its engine alive on purpose, so its leaks are not reported.
    std::vector<std::string> environment;
    // The parent's environment is copied without its ASAN_OPTIONS, so the entry added below is the
    // only one the child sees.
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!std::string_view(*entry).starts_with("ASAN_OPTIONS=")) {
            environment.emplace_back(*entry);
        }
    }
    environment.emplace_back("ASAN_OPTIONS=detect_leaks=0");
    std::vector<char*> envp;
    // The pointers are taken only once the list is complete, since adding a string could move the
    // others. posix_spawn needs the null at the end.
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::string program = QZ_EXIT_CHILD;
    std::string argument = box.string();
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t child = 0;
    // posix_spawn returns 0 or an error number; it does not return -1 and set errno.
    ASSERT_EQ(posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal would not have run its exit handlers, so a normal exit is
    // required before the folders are checked.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(tmp.extractionFolders().empty());
}

TEST_F(InterfaceTest, CreationRemovesStaleFoldersAndRefusesAnImpossibleRate) {
    // Made after SetUp, so the fixture's engine cannot have removed it and a second one has to be
    // created. Its owner mark names a boot that is not the current one.
    const auto stale = tmp.path() / "quaverlark-42";
    std::filesystem::create_directory(stale);
    const std::string mark = "a-boot-long-gone 1 1\n";
    test::writeBytes(stale / "quaverlark:owner", std::vector<std::uint8_t>(mark.begin(), mark.end()));
    Engine* second = api().qz_engine_create(44100);
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(std::filesystem::exists(stale));
    api().qz_engine_destroy(second);
    // Destroying null is accepted, which TearDown relies on when a test has already given up its
    // engine.
    api().qz_engine_destroy(nullptr);

    // A failed creation returns no handle to ask for the last error, so the reason is expected on
    // standard error.
    testing::internal::CaptureStderr();
    EXPECT_EQ(api().qz_engine_create(0), nullptr);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(errors.starts_with("quaverlark: ")) << errors;
    // Longer than the bare prefix and line break, so there must be some text between them.
    EXPECT_GT(errors.size(), std::string("quaverlark: \n").size());
    EXPECT_EQ(errors.back(), '\n');
}

} // namespace
} // namespace qz
