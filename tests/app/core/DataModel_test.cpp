#include "core/Backend.h"
#include "core/CoreStatus.h"
#include "core/DecodeError.h"
#include "core/JsonFields.h"
#include "core/LibraryFacets.h"
#include "core/LibraryItem.h"
#include "core/LibraryPage.h"
#include "core/LibraryQuery.h"
#include "core/PlaylistImport.h"
#include "core/PlaylistInfo.h"
#include "core/Track.h"
#include "core/TrackDetails.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

const json libraryTrack = {
    {"ref", "/m/p.lha#sub/x.mod"},
    {"file", "/m/p.lha"},
    {"entry", "sub/x.mod"},
    {"name", "x.mod"},
    {"folder", "amiga"},
    {"backend", "openmpt"},
    {"format", "MOD"},
    {"player", "ProTracker"},
    {"platform", "amiga"},
    {"platformName", "Amiga"},
    {"title", "X"},
    {"author", "Y"},
    {"subsongs", 2},
    {"startSubsong", 1},
    {"duration", 61.5},
    {"durations", {61.5, nullptr}},
};

const json trackInfo = {
    {"file", "x.mod"},      {"packers", {"PowerPacker"}},
    {"backend", "openmpt"}, {"format", ""},
    {"player", "Tracker"},  {"title", "T"},
    {"author", ""},         {"subsongCount", 3},
    {"duration", 12.0},     {"channels", {"Voce 1", "Voce 2"}},
    {"platform", "amiga"},  {"currentSubsong", 0},
};

TEST(Track, DerivesFileNameAndPlaceFromItsName) {
    const struct {
        const char* name;
        bool fromArchive;
        const char* fileName;
        const char* place;
    } cases[] = {
        {"C:\\Music\\Amiga\\tune.mod", false, "tune.mod", "Amiga"},
        {"C:\\tune.mod", false, "tune.mod", "C:"},
        {"/home/me/music/tune.mod", false, "tune.mod", "music"},
        {"tune.mod", false, "tune.mod", ""},
        {"/music/folder/", false, "", "folder"},
        {"C:\\Music/odd\\name.sid", false, "name.sid", "odd"},
        {"D:\\a.zip > music/x.mod", true, "x.mod", "a.zip \u00B7 music"},
        {"D:\\rips\\pack.lha > Demos/Intro/tune.mod", true, "tune.mod", "pack.lha \u00B7 Demos \u00B7 Intro"},
        {"D:\\rips\\pack.lha > tune.mod", true, "tune.mod", "pack.lha"},
        {"/m/outer.zip > inner.lha > deep/t.mod", true, "t.mod", "outer.zip \u00B7 deep"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Track track{"ref", QString::fromUtf8(c.name), std::nullopt};
        EXPECT_EQ(track.fromArchive(), c.fromArchive);
        EXPECT_EQ(track.fileName(), QString::fromUtf8(c.fileName));
        EXPECT_EQ(track.place(), QString::fromUtf8(c.place));
    }
}

TEST(Track, SameEntryNeedsTheSameReferenceAndSubsong) {
    const Track whole{"r", "a", std::nullopt};
    EXPECT_TRUE(whole.sameEntry(Track{"r", "another name", std::nullopt}));
    EXPECT_FALSE(whole.sameEntry(whole.withSubsong(0)));
    EXPECT_TRUE(whole.withSubsong(2).sameEntry(Track{"r", "a", 2}));
    EXPECT_FALSE(whole.sameEntry(Track{"s", "a", std::nullopt}));
    const Track second = whole.withSubsong(1);
    EXPECT_EQ(second.ref, "r");
    EXPECT_EQ(second.name, "a");
    EXPECT_EQ(second.subsong, 1);
    EXPECT_EQ(whole.subsong, std::nullopt);
}

TEST(LibraryItem, DecodesEveryFieldAndBuildsItsTrack) {
    const LibraryItem item = LibraryItem::fromJson(libraryTrack);
    EXPECT_EQ(item.ref, "/m/p.lha#sub/x.mod");
    EXPECT_EQ(item.folder, "amiga");
    EXPECT_EQ(item.platformName, "Amiga");
    EXPECT_EQ(item.subsongs, 2);
    EXPECT_EQ(item.startSubsong, 1);
    EXPECT_EQ(item.duration, 61.5);
    ASSERT_EQ(item.durations.size(), 2u);
    EXPECT_EQ(item.durations[0], 61.5);
    EXPECT_EQ(item.durations[1], std::nullopt);
    EXPECT_EQ(item.displayTitle(), "X");
    EXPECT_EQ(item.formatLabel(), "MOD");

    const Track track = item.toTrack(1);
    EXPECT_EQ(track.name, "/m/p.lha > sub/x.mod");
    EXPECT_EQ(track.subsong, 1);
    EXPECT_EQ(track.ref, item.ref);

    json plain = libraryTrack;
    plain["entry"] = "";
    plain["title"] = "";
    plain["format"] = "";
    plain.erase("durations");
    plain["duration"] = nullptr;
    const LibraryItem file = LibraryItem::fromJson(plain);
    EXPECT_EQ(file.toTrack().name, "/m/p.lha");
    EXPECT_EQ(file.toTrack().subsong, std::nullopt);
    EXPECT_EQ(file.displayTitle(), "x.mod");
    EXPECT_EQ(file.formatLabel(), "ProTracker");
    EXPECT_TRUE(file.durations.empty());
    EXPECT_EQ(file.duration, std::nullopt);
}

TEST(TrackDetails, DecodesTheEnginesTrackObject) {
    const TrackDetails details = TrackDetails::fromJson(trackInfo);
    EXPECT_EQ(details.file, "x.mod");
    EXPECT_EQ(details.packers, QStringList{"PowerPacker"});
    EXPECT_EQ(details.subsongCount, 3);
    EXPECT_EQ(details.duration, 12.0);
    EXPECT_EQ(details.channels, (QStringList{"Voce 1", "Voce 2"}));
    EXPECT_EQ(details.formatLabel(), "Tracker");

    json bare = trackInfo;
    bare.erase("channels");
    bare["duration"] = nullptr;
    const TrackDetails without = TrackDetails::fromJson(bare);
    EXPECT_TRUE(without.channels.isEmpty());
    EXPECT_EQ(without.duration, std::nullopt);
    bare.erase("duration");
    bare["channels"] = nullptr;
    EXPECT_EQ(TrackDetails::fromJson(bare).duration, std::nullopt);
    EXPECT_TRUE(TrackDetails::fromJson(bare).channels.isEmpty());
}

TEST(Decoders, ReadListsAndEntries) {
    const LibraryPage page = LibraryPage::fromJson({{"total", 40}, {"tracks", {libraryTrack, libraryTrack}}});
    EXPECT_EQ(page.total, 40);
    EXPECT_EQ(page.tracks.size(), 2u);

    const LibraryFacets facets =
        LibraryFacets::fromJson({{"platforms", {{{"id", "c64"}, {"name", "Commodore 64"}, {"count", 3}}}},
                                 {"formats", {{{"name", "PSID"}, {"count", 2}}, {{"name", "MOD"}, {"count", 1}}}}});
    ASSERT_EQ(facets.platforms.size(), 1u);
    EXPECT_EQ(facets.platforms[0].id, "c64");
    EXPECT_EQ(facets.platforms[0].name, "Commodore 64");
    EXPECT_EQ(facets.platforms[0].count, 3);
    ASSERT_EQ(facets.formats.size(), 2u);
    EXPECT_EQ(facets.formats[1].id, "MOD");
    EXPECT_EQ(facets.formats[1].name, "MOD");

    const PlaylistInfo info = PlaylistInfo::fromJson({{"id", 5'000'000'000LL}, {"name", "Chip"}, {"count", 7}});
    EXPECT_EQ(info.id, 5'000'000'000LL);
    const PlaylistImport imported =
        PlaylistImport::fromJson({{"id", 3}, {"name", "list"}, {"count", 4}, {"missing", 1}});
    EXPECT_EQ(imported.missing, 1);
    EXPECT_EQ(Backend::fromJson({{"name", "sid"}, {"description", "libsidplayfp: SID (PSID, RSID)"}}).name, "sid");

    EXPECT_EQ(Track::fromJson({{"path", "/a"}, {"ref", "/a"}, {"name", "/a"}, {"archive", false}}).subsong,
              std::nullopt);
    EXPECT_EQ(Track::fromEntryJson({{"ref", "r"}, {"subsong", 2}, {"name", "n"}, {"track", nullptr}}).subsong, 2);
    EXPECT_EQ(Track::fromEntryJson({{"ref", "r"}, {"subsong", nullptr}, {"name", "n"}}).subsong, std::nullopt);
    EXPECT_EQ(Track::fromEntryJson({{"ref", "r"}, {"name", "n"}}).subsong, std::nullopt);
}

// Every required key of every decoder, missing or with a value of another JSON type, fails the
// whole decoding; so does 4.0 where an integer belongs.
TEST(Decoders, RefuseEveryKeyOfTheWrongShape) {
    enum Kind { text, integer, list, real, optionalInteger, optionalTextList, optionalRealList };
    struct Key {
        const char* name;
        Kind kind;
    };
    struct DecoderCase {
        const char* label;
        std::function<void(const json&)> decode;
        json sample;
        std::vector<Key> keys;
    };
    const std::vector<DecoderCase> cases = {
        {"Track",
         [](const json& j) { Track::fromJson(j); },
         {{"ref", "r"}, {"name", "n"}},
         {{"ref", text}, {"name", text}}},
        {"entry",
         [](const json& j) { Track::fromEntryJson(j); },
         {{"ref", "r"}, {"name", "n"}, {"subsong", 1}},
         {{"ref", text}, {"name", text}, {"subsong", optionalInteger}}},
        {"TrackDetails",
         [](const json& j) { TrackDetails::fromJson(j); },
         trackInfo,
         {{"file", text},
          {"backend", text},
          {"format", text},
          {"player", text},
          {"title", text},
          {"author", text},
          {"packers", list},
          {"subsongCount", integer},
          {"duration", real},
          {"channels", optionalTextList}}},
        {"LibraryItem",
         [](const json& j) { LibraryItem::fromJson(j); },
         libraryTrack,
         {{"ref", text},
          {"file", text},
          {"entry", text},
          {"name", text},
          {"folder", text},
          {"backend", text},
          {"format", text},
          {"player", text},
          {"platform", text},
          {"platformName", text},
          {"title", text},
          {"author", text},
          {"subsongs", integer},
          {"startSubsong", integer},
          {"duration", real},
          {"durations", optionalRealList}}},
        {"LibraryPage",
         [](const json& j) { LibraryPage::fromJson(j); },
         {{"total", 1}, {"tracks", json::array()}},
         {{"total", integer}, {"tracks", list}}},
        {"LibraryFacets",
         [](const json& j) { LibraryFacets::fromJson(j); },
         {{"platforms", json::array()}, {"formats", json::array()}},
         {{"platforms", list}, {"formats", list}}},
        {"PlaylistInfo",
         [](const json& j) { PlaylistInfo::fromJson(j); },
         {{"id", 1}, {"name", "n"}, {"count", 0}},
         {{"id", integer}, {"name", text}, {"count", integer}}},
        {"PlaylistImport",
         [](const json& j) { PlaylistImport::fromJson(j); },
         {{"id", 1}, {"name", "n"}, {"count", 0}, {"missing", 0}},
         {{"id", integer}, {"name", text}, {"count", integer}, {"missing", integer}}},
        {"Backend",
         [](const json& j) { Backend::fromJson(j); },
         {{"name", "n"}, {"description", "d"}},
         {{"name", text}, {"description", text}}},
    };
    const json others[] = {json("x"), json(1), json(1.5), json(true), json::array({"x"}), json::object()};
    for (const DecoderCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_NO_THROW(c.decode(c.sample));
        EXPECT_THROW(c.decode(json::array({c.sample})), DecodeError);
        for (const Key& key : c.keys) {
            SCOPED_TRACE(key.name);
            const bool optional = key.kind == real || key.kind == optionalInteger || key.kind == optionalTextList ||
                                  key.kind == optionalRealList;
            json changed = c.sample;
            changed.erase(key.name);
            if (optional) {
                EXPECT_NO_THROW(c.decode(changed));
            } else {
                EXPECT_THROW(c.decode(changed), DecodeError);
            }
            for (const json& other : others) {
                const bool fits = (key.kind == text && other.is_string()) ||
                                  ((key.kind == integer || key.kind == optionalInteger) && other.is_number_integer()) ||
                                  (key.kind == real && other.is_number()) ||
                                  ((key.kind == list || key.kind == optionalTextList) && other.is_array()) ||
                                  (key.kind == optionalRealList && other.is_array() && other.empty());
                if (fits) {
                    continue;
                }
                changed[key.name] = other;
                EXPECT_THROW(c.decode(changed), DecodeError) << other.dump();
            }
            if (key.kind == integer || key.kind == optionalInteger) {
                changed[key.name] = 4.0;
                EXPECT_THROW(c.decode(changed), DecodeError);
            }
        }
    }
}

TEST(Decoders, RefuseWrongElementsInsideLists) {
    json details = trackInfo;
    details["packers"] = {"ok", 3};
    EXPECT_THROW(TrackDetails::fromJson(details), DecodeError);
    details = trackInfo;
    details["channels"] = {"Voce 1", nullptr};
    EXPECT_THROW(TrackDetails::fromJson(details), DecodeError);
    json item = libraryTrack;
    item["durations"] = {1.0, "long"};
    EXPECT_THROW(LibraryItem::fromJson(item), DecodeError);
    EXPECT_THROW(LibraryPage::fromJson({{"total", 1}, {"tracks", {{{"ref", "r"}}}}}), DecodeError);
    EXPECT_THROW(LibraryFacets::fromJson(
                     {{"platforms", {{{"id", "a"}, {"name", "A"}, {"count", 1.0}}}}, {"formats", json::array()}}),
                 DecodeError);
}

TEST(Decoders, NameTheFirstKeyThatDoesNotMatch) {
    json item = libraryTrack;
    item["backend"] = 5;
    item["subsongs"] = "2";
    try {
        LibraryItem::fromJson(item);
        FAIL() << "decoded a track whose backend is a number";
    } catch (const DecodeError& e) {
        EXPECT_NE(std::string(e.what()).find("\"backend\""), std::string::npos) << e.what();
    }
}

TEST(JsonFields, RefusesTextsThatAreNotUtf8) {
    EXPECT_EQ(jsonfields::text("Canale 10 \xC2\xB7 batteria"), QString::fromUtf8("Canale 10 \u00B7 batteria"));
    EXPECT_EQ(jsonfields::text(nullptr), QString());
    EXPECT_THROW(jsonfields::text("bad \xC3("), DecodeError);
    EXPECT_THROW(jsonfields::parse("[\"bad \xC3(\"]"), DecodeError);
    EXPECT_THROW(jsonfields::parse("{\"ref\":"), DecodeError);
    EXPECT_THROW(jsonfields::parse(nullptr), DecodeError);
}

TEST(LibraryQuery, FiltersOnlyOnTextPlatformsOrFormats) {
    const LibraryQuery empty;
    EXPECT_FALSE(empty.filtered());
    EXPECT_TRUE(empty.subfolders);
    EXPECT_FALSE(empty.copyWith({.text = "   "}).filtered());
    EXPECT_FALSE(empty.copyWith({.folder = "amiga", .subfolders = false}).filtered());
    EXPECT_TRUE(empty.copyWith({.text = " a "}).filtered());
    EXPECT_TRUE(empty.copyWith({.platforms = QStringList{"c64"}}).filtered());
    EXPECT_TRUE(empty.copyWith({.formats = QStringList{"MOD"}}).filtered());

    const LibraryQuery query = empty.copyWith({.text = "x", .platforms = QStringList{"amiga", "c64"}, .folder = "f"});
    const LibraryQuery changed = query.copyWith({.subfolders = false});
    EXPECT_EQ(changed.text, "x");
    EXPECT_EQ(changed.platforms, (QStringList{"amiga", "c64"}));
    EXPECT_EQ(changed.folder, "f");
    EXPECT_FALSE(changed.subfolders);
    EXPECT_TRUE(query.subfolders);
}

TEST(CoreStatus, IdleHasNoDuration) {
    const CoreStatus idle;
    EXPECT_EQ(idle.state, PlaybackState::idle);
    EXPECT_EQ(idle.position, 0.0);
    EXPECT_FALSE(idle.duration.has_value());
    EXPECT_EQ(idle.subsong, 0);
    EXPECT_EQ(idle.subsongCount, 0);
}

} // namespace
