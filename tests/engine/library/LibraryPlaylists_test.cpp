#include "library/Library.h"

#include "engine/library/LibraryRows.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

namespace {

using qz::test::TempDir;

qz::PlaylistEntry entry(std::string ref, std::optional<std::int32_t> subsong = std::nullopt, std::string name = "") {
    return {std::move(ref), subsong, std::move(name), std::nullopt};
}

std::vector<std::pair<std::string, std::optional<std::int32_t>>> keys(const std::vector<qz::PlaylistEntry>& entries) {
    std::vector<std::pair<std::string, std::optional<std::int32_t>>> list;
    for (const qz::PlaylistEntry& e : entries) {
        list.emplace_back(e.ref, e.subsong);
    }
    return list;
}

void expectMissing(const std::function<void()>& call) {
    try {
        call();
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "playlist inesistente");
    }
}

class LibraryPlaylists : public ::testing::Test {
protected:
    TempDir dir;
    qz::Library library{dir.path() / "library.db"};
};

TEST_F(LibraryPlaylists, CreateRenameDeleteAndList) {
    EXPECT_TRUE(library.playlists().empty());
    const std::int64_t first = library.createPlaylist("Chip");
    const std::int64_t second = library.createPlaylist("Chip");
    const std::int64_t third = library.createPlaylist("");
    library.setPlaylistEntries(second, {entry("/a"), entry("/b")});
    library.renamePlaylist(first, "Chip"); // same name counts as a change
    library.renamePlaylist(third, "Amiga");

    const auto rows = library.playlists();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].id, first);
    EXPECT_EQ(rows[1].id, second);
    EXPECT_EQ(rows[1].name, "Chip");
    EXPECT_EQ(rows[1].count, 2);
    EXPECT_EQ(rows[2].name, "Amiga");

    library.deletePlaylist(second);
    EXPECT_EQ(library.playlists().size(), 2u);
    expectMissing([&] { library.playlistEntries(second); });
    expectMissing([&] { library.setPlaylistEntries(second, {}); });
    expectMissing([&] { library.renamePlaylist(second, "x"); });
    expectMissing([&] { library.deletePlaylist(second); });
    qz::test::RowWriter other(dir.path() / "library.db");
    qz::Statement left(other.db(), "SELECT COUNT(*) FROM playlist_entries");
    left.step();
    EXPECT_EQ(left.integer(0), 0);
}

TEST_F(LibraryPlaylists, TheQueueIsMadeOnFirstUseAndStaysHidden) {
    const std::int64_t queue = library.queue();
    EXPECT_EQ(library.queue(), queue);
    EXPECT_TRUE(library.playlists().empty());
    expectMissing([&] { library.renamePlaylist(queue, "x"); });
    expectMissing([&] { library.deletePlaylist(queue); });
    library.setPlaylistEntries(queue, {entry("/q", 1, "Q")});
    ASSERT_EQ(library.playlistEntries(queue).size(), 1u);
    EXPECT_EQ(library.playlistEntries(queue)[0].name, "Q");
}

TEST_F(LibraryPlaylists, EntriesAreReplacedWholeWithoutDuplicates) {
    const std::int64_t id = library.createPlaylist("p");
    library.setPlaylistEntries(id, {entry("/old")});
    library.setPlaylistEntries(id, {entry("/a", std::nullopt, "first"), entry("/a", 2),
                                    entry("/a", std::nullopt, "again"), entry("/b", 0), entry("/a", 2)});
    const auto entries = library.playlistEntries(id);
    EXPECT_EQ(keys(entries), (std::vector<std::pair<std::string, std::optional<std::int32_t>>>{
                                 {"/a", std::nullopt}, {"/a", 2}, {"/b", 0}}));
    EXPECT_EQ(entries[0].name, "first");

    qz::test::RowWriter other(dir.path() / "library.db");
    qz::Statement positions(other.db(), "SELECT group_concat(position) FROM playlist_entries WHERE playlist = ?");
    positions.bindInt(1, id);
    positions.step();
    EXPECT_EQ(positions.text(0), "0,1,2");

    library.setPlaylistEntries(id, {});
    EXPECT_TRUE(library.playlistEntries(id).empty());
}

TEST_F(LibraryPlaylists, AFailedReplacementKeepsTheOldEntries) {
    const std::int64_t id = library.createPlaylist("p");
    library.setPlaylistEntries(id, {entry("/a"), entry("/b")});
    {
        qz::test::RowWriter other(dir.path() / "library.db");
        qz::exec(other.db(), "CREATE TRIGGER refuse BEFORE INSERT ON playlist_entries WHEN NEW.ref = '/bad' "
                             "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }
    EXPECT_THROW(library.setPlaylistEntries(id, {entry("/c"), entry("/bad")}), std::runtime_error);
    EXPECT_EQ(keys(library.playlistEntries(id)), (std::vector<std::pair<std::string, std::optional<std::int32_t>>>{
                                                     {"/a", std::nullopt}, {"/b", std::nullopt}}));
}

TEST_F(LibraryPlaylists, RefusesTextsThatEntryLinesCannotCarry) {
    const std::int64_t id = library.createPlaylist("p");
    library.setPlaylistEntries(id, {entry("/a", std::nullopt, "name\twith tab")});
    for (const qz::PlaylistEntry& bad : {entry("/a\tb"), entry("/a\nb"), entry("/a", std::nullopt, "two\nlines")}) {
        EXPECT_THROW(library.setPlaylistEntries(id, {bad}), std::runtime_error) << bad.ref;
    }
    ASSERT_EQ(library.playlistEntries(id).size(), 1u);
    EXPECT_EQ(library.playlistEntries(id)[0].name, "name\twith tab");
}

TEST_F(LibraryPlaylists, EntriesJoinTheLibrarysTracks) {
    qz::test::RowWriter rows(dir.path() / "library.db");
    qz::LibraryTrack track = qz::test::makeTrack("/m/a.mod", "m", "Title");
    track.duration = 12.5;
    rows.add(track);
    rows.commit();
    const std::int64_t id = library.createPlaylist("p");
    library.setPlaylistEntries(id, {entry("/m/a.mod", 3, "A"), entry("/gone.mod")});
    const auto entries = library.playlistEntries(id);
    ASSERT_EQ(entries.size(), 2u);
    ASSERT_TRUE(entries[0].track);
    EXPECT_EQ(entries[0].track->title, "Title");
    EXPECT_EQ(entries[0].track->duration, 12.5);
    EXPECT_EQ(entries[0].subsong, 3);
    EXPECT_FALSE(entries[1].track);
    EXPECT_FALSE(entries[1].subsong);
}

} // namespace
