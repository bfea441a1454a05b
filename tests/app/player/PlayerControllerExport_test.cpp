#include "ControllerFixture.h"

#include "l10n/LocaleChoice.h"
#include "skins/SkinText.h"

using nlohmann::json;
using namespace qz::test;

namespace {

using Refs = std::vector<std::string>;

class PlayerControllerExport : public ControllerTest {
protected:
    // The queue with its second entry open in the given state, and an export that runs once started.
    void playing(PlaybackState state, int subsong = 0, double position = 10.0, int channels = 4) {
        queueUp({"/m/a.nsf", "/m/b.nsf", "/m/c.nsf"});
        setDetails(channels, "Tune", 3);
        setStatus(state, subsong, 3, position);
        controller->playIndex(1);
        controller->refresh();
        setExportStatus(true);
        fake.clearCalls();
    }

    // The export ends with the record given, and the next poll sees it.
    void exportEnds(bool failed = false, bool cancelled = false) {
        setExportStatus(false, failed, cancelled, 10.0);
        fake.clearCalls();
        controller->refresh();
    }

    json exportCall() const {
        const auto calls = fake.callsOf("qz_engine_export");
        return calls.empty() ? json() : calls.front();
    }

    const std::unique_ptr<AppLocalizations> english = lookupAppLocalizations(resolveLocale(""));
};

TEST_F(PlayerControllerExport, StartsWithTheTrackAsHeard) {
    playing(PlaybackState::playing, 2);
    controller->setVividtone(0.4);
    controller->toggleChannelSolo(1);
    fake.clearCalls();
    controller->startExport("/out/tune.mp3", true, true);

    const Track entry = controller->queue()[1];
    EXPECT_EQ(exportCall(),
              json({"qz_engine_export", "handle", "/m/b.nsf", 2, "/out/tune.mp3", 0.4000000059604645,
                    json::array({0, 2, 3}), 3, "Tune", "Lizardking", trackLocation(*english, entry).toStdString()}));
    ASSERT_TRUE(controller->exportJob().has_value());
    EXPECT_EQ(controller->exportJob()->path, "/out/tune.mp3");
    EXPECT_TRUE(controller->exporting());
    EXPECT_FALSE(controller->message().has_value());
    ASSERT_TRUE(controller->exportResume().has_value());
    EXPECT_EQ(controller->exportResume()->index, 1);
    EXPECT_TRUE(controller->exportResume()->playing);
    EXPECT_EQ(controller->exportResume()->subsong, 2);
    // A second export waits for the first.
    fake.clearCalls();
    controller->startExport("/out/again.wav", false, false);
    EXPECT_TRUE(fake.calls().empty());
}

TEST_F(PlayerControllerExport, OptionsLeaveOutAmountAndChannels) {
    const struct {
        const char* label;
        double amount;
        bool comparing;
        bool vividtone;
        bool channels;
        double sent;
        json muted;
    } cases[] = {
        {"both options", 0.5, false, true, true, 0.5, json::array({0, 2, 3})},
        {"no options", 0.5, false, false, false, 0.0, json::array()},
        {"comparing", 0.5, true, true, true, 0.0, json::array({0, 2, 3})},
        {"amount zero", 0.0, false, true, false, 0.0, json::array()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        playing(PlaybackState::playing);
        controller->setVividtone(c.amount);
        if (c.comparing) {
            controller->toggleVividtoneCompare();
        }
        controller->toggleChannelSolo(1);
        fake.clearCalls();
        controller->startExport("/out/x.wav", c.channels, c.vividtone);
        const json call = exportCall();
        ASSERT_FALSE(call.is_null());
        EXPECT_EQ(call[5].get<double>(), c.sent);
        EXPECT_EQ(call[6], c.muted);
        controller->refresh();
        exportEnds();
        controller->dismissExport();
    }
}

TEST_F(PlayerControllerExport, PollsWhileRunningAndResumesOnceAtTheEnd) {
    playing(PlaybackState::paused, 2, 42.0);
    controller->toggleChannelMute(3);
    controller->startExport("/out/x.wav", false, false);
    setExportStatus(true, false, false, 3.5);
    fake.clearCalls();
    controller->refresh();
    EXPECT_EQ(controller->exportJob()->status.position, 3.5);
    EXPECT_TRUE(played().empty());

    exportEnds();
    EXPECT_FALSE(controller->exporting());
    EXPECT_EQ(fake.calls(), json::parse(R"([
        ["qz_engine_export_status","handle"],["qz_engine_export_error","handle"],
        ["qz_engine_play","handle","/m/b.nsf"],["qz_engine_status","handle"],
        ["qz_engine_select_subsong","handle",2],["qz_engine_track_info","handle"],
        ["qz_engine_set_channel_muted","handle",3,1],
        ["qz_engine_seek","handle",42.0],["qz_engine_set_paused","handle",1],
        ["qz_engine_status","handle"]])"));
    EXPECT_EQ(controller->sentMutes(), (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(controller->muted(), std::set<int>{3});

    // The job stays for the dialogs, and nothing is resumed twice.
    fake.clearCalls();
    controller->refresh();
    EXPECT_TRUE(played().empty());
    ASSERT_TRUE(controller->exportJob().has_value());
    controller->dismissExport();
    EXPECT_FALSE(controller->exportJob().has_value());
}

TEST_F(PlayerControllerExport, ResumesFromTheStartAtTheDefaultSubsong) {
    playing(PlaybackState::playing, 0, 0.5);
    controller->startExport("/out/x.wav", false, false);
    exportEnds();
    EXPECT_EQ(played(), Refs{"/m/b.nsf"});
    EXPECT_TRUE(fake.callsOf("qz_engine_select_subsong").empty());
    EXPECT_TRUE(fake.callsOf("qz_engine_seek").empty());
    EXPECT_TRUE(fake.callsOf("qz_engine_set_paused").empty());
}

TEST_F(PlayerControllerExport, WithNothingPlayingItRendersTheEntrysOwnSubsongAndResumesNothing) {
    std::vector<Track> entries = tracks({"/m/a.nsf", "/m/b.nsf"});
    entries[1].subsong = 4;
    library->lists[library->queueId()] = entries;
    library->values["app.queue.current"] = "1";
    controller->restore();
    setExportStatus(true);
    controller->startExport("/out/x.wav", true, true);
    EXPECT_EQ(exportCall()[3], 4);
    EXPECT_EQ(exportCall()[8], "b.nsf");
    EXPECT_EQ(exportCall()[9], "");
    EXPECT_FALSE(controller->exportResume().has_value());
    exportEnds();
    EXPECT_TRUE(played().empty());
}

TEST_F(PlayerControllerExport, FailuresAndCancellationShowInTheJobAndPlaybackComesBack) {
    const struct {
        const char* label;
        bool failed;
        bool cancelled;
        const char* error;
    } endings[] = {
        {"failed", true, false, "scrittura non riuscita"},
        {"cancelled", false, true, "esportazione annullata"},
    };
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.label);
        playing(PlaybackState::playing);
        controller->startExport("/out/x.wav", false, false);
        if (ending.cancelled) {
            fake.clearCalls();
            controller->cancelExport();
            EXPECT_EQ(callsNamed("qz_engine_export_cancel").size(), 1U);
        }
        fake.setText("qz_engine_export_error", ending.error);
        exportEnds(ending.failed, ending.cancelled);
        EXPECT_EQ(controller->exportJob()->status.failed, ending.failed);
        EXPECT_EQ(controller->exportJob()->status.cancelled, ending.cancelled);
        EXPECT_EQ(controller->exportJob()->status.error, ending.error);
        EXPECT_FALSE(controller->message().has_value());
        EXPECT_EQ(played(), Refs{"/m/b.nsf"});
        controller->dismissExport();
        fake.setText("qz_engine_export_error", "");
    }
}

TEST_F(PlayerControllerExport, AFailedStartLeavesNoJobAndNoResume) {
    playing(PlaybackState::playing);
    fake.setNumber("qz_engine_export", -1);
    fake.setError("cartella non scrivibile");
    setStatus(PlaybackState::idle);
    controller->startExport("/out/x.wav", false, false);
    EXPECT_FALSE(controller->exportJob().has_value());
    EXPECT_FALSE(controller->exportResume().has_value());
    EXPECT_EQ(controller->message(), "export: cartella non scrivibile");
    EXPECT_EQ(controller->status().state, PlaybackState::idle);
    fake.clearCalls();
    controller->refresh();
    EXPECT_TRUE(played().empty());
}

TEST_F(PlayerControllerExport, AnExportThatEndedBeforeItsFirstReadStillResumes) {
    playing(PlaybackState::playing, 1, 20.0);
    setExportStatus(false);
    controller->startExport("/out/short.wav", false, false);
    EXPECT_EQ(played(), Refs{"/m/b.nsf"});
    EXPECT_FALSE(controller->exportResume().has_value());
    ASSERT_TRUE(controller->exportJob().has_value());
    EXPECT_FALSE(controller->exportJob()->status.cancelled);
}

// The engine drops a running export when something starts playing; the listener must not be told
// that it was saved, and the playback they chose must not be replaced by the resume.
TEST_F(PlayerControllerExport, PlaybackStartedDuringAnExportEndsItAsCancelled) {
    const struct {
        const char* label;
        std::function<void(PlayerController&)> command;
        Refs played;
    } commands[] = {
        {"tray play", [](auto& c) { c.togglePause(); }, {"/m/b.nsf"}},
        {"tray next", [](auto& c) { c.next(); }, {"/m/c.nsf"}},
        {"another entry", [](auto& c) { c.playIndex(0); }, {"/m/a.nsf"}},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.label);
        playing(PlaybackState::playing, 0, 30.0);
        controller->startExport("/out/x.wav", false, false);
        // The engine has stopped playback for the export.
        setStatus(PlaybackState::idle);
        controller->refresh();
        fake.clearCalls();
        command.command(*controller);
        ASSERT_TRUE(controller->exportJob().has_value());
        EXPECT_FALSE(controller->exporting());
        EXPECT_TRUE(controller->exportJob()->status.cancelled);
        EXPECT_EQ(controller->exportJob()->status.error, "esportazione annullata");
        // The engine now reports no export at all; nothing is resumed over the listener's choice.
        setExportStatus(false);
        controller->refresh();
        controller->refresh();
        EXPECT_EQ(played(), command.played);
        EXPECT_TRUE(fake.callsOf("qz_engine_seek").empty());
        controller->dismissExport();
    }
}

TEST_F(PlayerControllerExport, AnExportThatEndedBeforeThePlayKeepsItsOutcome) {
    const struct {
        const char* label;
        bool failed;
    } endings[] = {{"saved", false}, {"failed", true}};
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.label);
        playing(PlaybackState::playing, 0, 30.0);
        controller->startExport("/out/x.wav", false, false);
        // Ended in the engine after the last poll; the listener picks another entry first.
        setExportStatus(false, ending.failed, false, 10.0);
        controller->playIndex(0);
        ASSERT_TRUE(controller->exportJob().has_value());
        EXPECT_FALSE(controller->exporting());
        EXPECT_FALSE(controller->exportJob()->status.cancelled);
        EXPECT_EQ(controller->exportJob()->status.failed, ending.failed);
        EXPECT_EQ(played(), Refs({"/m/a.nsf"}));
        controller->dismissExport();
    }
}

TEST_F(PlayerControllerExport, ExportNameAndTheSaveDialog) {
    EXPECT_EQ(controller->exportName(), "quaverlark");
    queueUp({"/m/Some:File.nsf"});
    setDetails(0, "AC/DC: Live?", 3);
    setStatus(PlaybackState::playing, 0, 3);
    controller->playIndex(0);
    EXPECT_EQ(controller->exportName(), "AC-DC- Live- (" + english->subsongNumber(1) + ")");

    setDetails(0, " ", 1);
    setStatus(PlaybackState::playing, 0, 1);
    controller->playIndex(0);
    EXPECT_EQ(controller->exportName(), "");
    setDetails(0, "", 1);
    controller->playIndex(0);
    EXPECT_EQ(controller->exportName(), "Some-File.nsf");

    replies["saveFile"] = embed::ChannelValue();
    fake.clearCalls();
    awaitDialog([&](auto done) { controller->chooseExportFile(true, false, false, done); });
    EXPECT_TRUE(dialogs.back().arguments ==
                embed::ChannelValue(embed::ChannelMap{{"name", "Some-File.nsf.mp3"},
                                                      {"message", english->dialogExportTrack().toStdString()},
                                                      {"extensions", embed::ChannelList{"mp3"}}}));
    EXPECT_TRUE(fake.callsOf("qz_engine_export").empty());

    replies["saveFile"] = "/out/chosen.wav";
    awaitDialog([&](auto done) { controller->chooseExportFile(false, false, false, done); });
    EXPECT_EQ(*dialogs.back().arguments.find("extensions"), embed::ChannelValue(embed::ChannelList{"wav"}));
    EXPECT_EQ(exportCall()[4], "/out/chosen.wav");
}

TEST_F(PlayerControllerExport, DismissWaitsForTheEnd) {
    playing(PlaybackState::playing);
    controller->startExport("/out/x.wav", false, false);
    controller->dismissExport();
    EXPECT_TRUE(controller->exportJob().has_value());
}

using PlayerControllerPlaylists = ControllerTest;

TEST_F(PlayerControllerPlaylists, CreateSaveRenameDelete) {
    std::vector<Track> entries = tracks({"/m/a.mod", "/m/a.mod", "/m/b.mod"});
    const std::optional<std::int64_t> id = controller->createPlaylist("Mix", entries);
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(refsOf(library->lists[*id]), (Refs{"/m/a.mod", "/m/b.mod"}));
    ASSERT_EQ(controller->playlists().size(), 1U);
    EXPECT_EQ(controller->playlists()[0].count, 2);

    const std::optional<std::int64_t> empty = controller->createPlaylist("Empty");
    EXPECT_EQ(library->count("setEntries"), 1);
    controller->renamePlaylist(*empty, "Later");
    EXPECT_EQ(controller->playlists()[1].name, "Later");
    controller->deletePlaylist(*id);
    ASSERT_EQ(controller->playlists().size(), 1U);

    queueUp({"/m/q.mod"});
    const std::optional<std::int64_t> saved = controller->saveQueueAsPlaylist("Queue");
    EXPECT_EQ(refsOf(library->lists[*saved]), Refs{"/m/q.mod"});

    library->failing = {"createPlaylist"};
    const int reads = library->count("playlists");
    EXPECT_EQ(controller->createPlaylist("Broken"), std::nullopt);
    EXPECT_EQ(controller->message(), "library: database bloccato");
    EXPECT_EQ(library->count("playlists"), reads + 1);
}

TEST_F(PlayerControllerPlaylists, EditsReadChangeAndWriteTheWholeList) {
    const std::int64_t id = *controller->createPlaylist("Mix", tracks({"/m/a.nsf", "/m/b.nsf", "/m/c.nsf"}));
    const int writes = library->count("setEntries");
    EXPECT_EQ(controller->addToPlaylist(id, tracks({"/m/a.nsf", "/m/d.nsf"})), 1);
    EXPECT_EQ(controller->addToPlaylist(id, tracks({"/m/a.nsf"})), 0);
    EXPECT_EQ(library->count("setEntries"), writes + 2);

    EXPECT_EQ(controller->setPlaylistSubsong(id, 0, 1), true);
    EXPECT_EQ(controller->addToPlaylist(id, tracks({"/m/a.nsf"})), 1);
    EXPECT_EQ(controller->setPlaylistSubsong(id, 4, 1), false);
    EXPECT_EQ(controller->setPlaylistSubsong(id, 9, 1), false);
    controller->movePlaylistTrack(id, 4, 0);
    controller->removeFromPlaylist(id, 2);
    controller->removeFromPlaylist(id, 7);
    EXPECT_EQ(refsOf(library->lists[id]), (Refs{"/m/a.nsf", "/m/a.nsf", "/m/c.nsf", "/m/d.nsf"}));
    EXPECT_EQ(library->lists[id][0].subsong, std::nullopt);
    EXPECT_EQ(library->lists[id][1].subsong, 1);
    EXPECT_EQ(controller->playlists()[0].count, 4);
}

// A failing library is told apart from "nothing new" and "refused": the screens then add nothing to
// the controller's message.
TEST_F(PlayerControllerPlaylists, ALibraryFailureIsNeitherNothingNewNorARefusal) {
    const std::int64_t id = *controller->createPlaylist("Mix", tracks({"/m/a.nsf", "/m/b.nsf"}));
    for (const char* call : {"entries", "setEntries"}) {
        SCOPED_TRACE(call);
        library->failing = {call};
        EXPECT_EQ(controller->addToPlaylist(id, tracks({"/m/a.nsf"})), std::nullopt);
        EXPECT_EQ(controller->setPlaylistSubsong(id, 0, 1), std::nullopt);
        EXPECT_EQ(controller->setPlaylistSubsong(id, 0, std::nullopt), std::nullopt);
        EXPECT_EQ(controller->message(), "library: database bloccato");
    }
    library->failing.clear();
    EXPECT_EQ(refsOf(library->lists[id]), (Refs{"/m/a.nsf", "/m/b.nsf"}));
    EXPECT_EQ(controller->addToPlaylist(id, tracks({"/m/a.nsf"})), 0);
}

TEST_F(PlayerControllerPlaylists, TracksAreCachedUntilThePlaylistsAreReadAgain) {
    const std::int64_t id = *controller->createPlaylist("Mix", tracks({"/m/a.mod"}));
    const auto first = controller->playlistTracks(id);
    library->lists[id] = tracks({"/m/b.mod"});
    EXPECT_EQ(controller->playlistTracks(id), first);
    controller->refreshPlaylists();
    const auto second = controller->playlistTracks(id);
    EXPECT_NE(second, first);
    EXPECT_EQ(refsOf(*second), Refs{"/m/b.mod"});

    library->failing = {"entries"};
    controller->refreshPlaylists();
    EXPECT_TRUE(controller->playlistTracks(id)->empty());
    library->failing.clear();
    EXPECT_TRUE(controller->playlistTracks(id)->empty());
}

TEST_F(PlayerControllerPlaylists, LoadingReplacesTheQueue) {
    const struct {
        const char* label;
        Refs entries;
        int start;
        Refs played;
        std::optional<int> current;
    } cases[] = {
        {"from the start", {"/m/a.mod", "/m/b.mod"}, 0, {"/m/a.mod"}, 0},
        {"start beyond the end", {"/m/a.mod", "/m/b.mod"}, 9, {"/m/b.mod"}, 1},
        {"start below zero", {"/m/a.mod", "/m/b.mod"}, -3, {"/m/a.mod"}, 0},
        {"empty playlist", {}, 0, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        queueUp({"/m/old.mod", "/m/a.mod"}, 0);
        const std::int64_t id = library->createPlaylist("P");
        library->lists[id] = tracks(c.entries);
        fake.clearCalls();
        controller->loadPlaylist(id, c.start);
        EXPECT_EQ(fake.callsOf("qz_engine_stop").size(), 1U);
        EXPECT_EQ(refsOf(controller->queue()), c.entries);
        EXPECT_EQ(refsOf(library->savedQueue()), c.entries);
        EXPECT_EQ(played(), c.played);
        EXPECT_EQ(controller->currentIndex(), c.current);
    }
    library->failing = {"entries"};
    fake.clearCalls();
    controller->loadPlaylist(1);
    EXPECT_TRUE(fake.calls().empty());
}

TEST_F(PlayerControllerPlaylists, ImportThroughTheDialog) {
    replies["openFiles"] = embed::ChannelList{"/p/list.m3u8"};
    std::optional<std::optional<PlaylistImport>> imported;
    controller->importPlaylist([&](std::optional<PlaylistImport> result) { imported = result; });
    ASSERT_TRUE(processUntil([&] { return imported.has_value(); }));
    ASSERT_TRUE(imported->has_value());
    EXPECT_EQ((*imported)->name, "/p/list.m3u8");
    EXPECT_TRUE(dialogs.back().arguments ==
                embed::ChannelValue(embed::ChannelMap{
                    {"message", lookupAppLocalizations(resolveLocale(""))->dialogChoosePlaylist().toStdString()},
                    {"single", true},
                    {"extensions", embed::ChannelList{"m3u", "m3u8"}}}));
    EXPECT_EQ(controller->playlists().size(), 1U);

    for (const embed::ChannelValue& reply : {embed::ChannelValue(), embed::ChannelValue(embed::ChannelList{}),
                                             embed::ChannelValue(embed::ChannelList{"/p/bad.m3u"})}) {
        library->unreadable = {"/p/bad.m3u"};
        replies["openFiles"] = reply;
        imported.reset();
        controller->importPlaylist([&](std::optional<PlaylistImport> result) { imported = result; });
        ASSERT_TRUE(processUntil([&] { return imported.has_value(); }));
        EXPECT_FALSE(imported->has_value());
    }
    EXPECT_EQ(controller->message(), "impossibile leggere la playlist: /p/bad.m3u");
}

TEST_F(PlayerControllerPlaylists, ExportThroughTheDialog) {
    const struct {
        std::optional<std::int64_t> id;
        const char* name;
        const char* suggested;
    } cases[] = {
        {7, "a/b:c?", "a-b-c-.m3u8"},
        {7, " / ", "-.m3u8"},
        {7, "   ", "playlist.m3u8"},
        {std::nullopt, "", "playlist.m3u8"},
    };
    replies["saveFile"] = "/out/list.m3u8";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<std::optional<QString>> written;
        controller->exportPlaylist(c.id, c.name, [&](std::optional<QString> path) { written = path; });
        ASSERT_TRUE(processUntil([&] { return written.has_value(); }));
        EXPECT_EQ(*written, "/out/list.m3u8");
        EXPECT_EQ(*dialogs.back().arguments.find("name"), embed::ChannelValue(c.suggested));
        EXPECT_EQ(*dialogs.back().arguments.find("extensions"), embed::ChannelValue(embed::ChannelList{"m3u8"}));
        EXPECT_EQ(library->exported.back().first, c.id ? *c.id : library->queue.value_or(-1));
    }

    replies["saveFile"] = embed::ChannelValue();
    const std::size_t exported = library->exported.size();
    awaitDialog([&](auto done) { controller->exportPlaylist(7, "x", done); });
    EXPECT_EQ(library->exported.size(), exported);

    replies["saveFile"] = "/out/list.m3u8";
    library->failing = {"exportPlaylist"};
    std::optional<std::optional<QString>> written;
    controller->exportPlaylist(7, "x", [&](std::optional<QString> path) { written = path; });
    ASSERT_TRUE(processUntil([&] { return written.has_value(); }));
    EXPECT_FALSE(written->has_value());
    EXPECT_EQ(controller->message(), "library: database bloccato");

    makeController(nullptr);
    const std::size_t asked = dialogs.size();
    written.reset();
    controller->exportPlaylist(7, "x", [&](std::optional<QString> path) { written = path; });
    ASSERT_TRUE(written.has_value());
    EXPECT_FALSE(written->has_value());
    EXPECT_EQ(dialogs.size(), asked);
}

TEST_F(PlayerControllerPlaylists, WithoutALibraryPlaylistsGiveEmptyResults) {
    makeController(nullptr);
    EXPECT_EQ(controller->createPlaylist("x", tracks({"/m/a.mod"})), std::nullopt);
    EXPECT_EQ(controller->addToPlaylist(1, tracks({"/m/a.mod"})), std::nullopt);
    EXPECT_EQ(controller->setPlaylistSubsong(1, 0, 1), std::nullopt);
    EXPECT_TRUE(controller->playlistTracks(1)->empty());
    controller->loadPlaylist(1);
    EXPECT_TRUE(controller->playlists().empty());
    EXPECT_FALSE(controller->message().has_value());
    EXPECT_TRUE(fake.calls().empty());
}

} // namespace
