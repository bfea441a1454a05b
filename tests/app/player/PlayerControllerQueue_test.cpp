/*
 * Drives the queue, transport, channel and polling behaviour of PlayerController against a fake
 * engine and a test library, and checks both the controller's state and the exact engine calls it
 * made. A typical test puts a queue in place, tells the fake what the engine will report, clears
 * the recorded calls, acts once and then compares the calls with the expected ones. What the fake
 * reports reaches the controller when it polls, through refresh or at the end of an action, so the
 * order of setStatus, refresh and clearCalls is part of what is tested. The saved queue and the
 * saved position are read back from the library beside the state in memory.
 */
#include "ControllerFixture.h"

#include "l10n/LocaleChoice.h"

#include <cmath>
#include <limits>

using nlohmann::json;
using namespace qz::test;

namespace {

using Refs = std::vector<std::string>;

// Adds a counter of changed signals to the fixture. It stays at zero until a test asks for
// counting, so set-up steps that notify do not disturb the expected number.
class PlayerControllerQueue : public ControllerTest {
protected:
    int notifications() const { return notified; }
    // Connects to the controller held at the time of the call. A lambda connection is not merged
    // with an earlier one, so calling this twice would count every signal double.
    void countNotifications() {
        QObject::connect(controller.get(), &PlayerController::changed, [this] { ++notified; });
    }

    int notified = 0;
};

TEST_F(PlayerControllerQueue, AddingPathsQueuesNewTracksAndPlaysTheFirstWhenNothingIsCurrent) {
    countNotifications();
    setCollected({"/m/a.mod", "/m/b.mod"});
    const AddedFiles first = controller->addPaths({"/m"});
    EXPECT_EQ(first.added, 2);
    EXPECT_EQ(first.found, 2);
    EXPECT_EQ(refsOf(controller->queue()), (Refs{"/m/a.mod", "/m/b.mod"}));
    EXPECT_EQ(refsOf(library->savedQueue()), (Refs{"/m/a.mod", "/m/b.mod"}));
    EXPECT_EQ(played(), Refs{"/m/a.mod"});
    EXPECT_EQ(controller->currentIndex(), 0);
    // The position is stored as decimal text, and -1 is written when no entry is current, as the
    // editing test further down shows.
    EXPECT_EQ(library->values["app.queue.current"], "0");

    // The same folder again adds nothing; new tracks are queued without starting anything.
    setCollected({"/m/b.mod", "/m/c.mod", "/m/c.mod"});
    fake.clearCalls();
    const AddedFiles second = controller->addPaths({"/m", "/n"});
    EXPECT_EQ(second.added, 1);
    // found counts what the engine returned before duplicates are dropped: the same three refs
    // come back for both paths, 2 x 3 = 6, while c.mod alone is new and makes added 1.
    EXPECT_EQ(second.found, 6);
    EXPECT_EQ(refsOf(controller->queue()), (Refs{"/m/a.mod", "/m/b.mod", "/m/c.mod"}));
    EXPECT_TRUE(played().empty());
    EXPECT_EQ(controller->currentIndex(), 0);
    EXPECT_EQ(fake.callsOf("qz_engine_collect").size(), 2U);
}

TEST_F(PlayerControllerQueue, AddingNothingClearsTheMessageAndNotifies) {
    // A setting that cannot be saved is used to get a message on show, so that there is something
    // for the empty call to clear.
    library->failing = {"setSetting"};
    controller->setSkin(Skin::retro);
    ASSERT_TRUE(controller->message().has_value());
    countNotifications();
    const AddedFiles none = controller->addPaths({});
    EXPECT_EQ(none.added, 0);
    EXPECT_FALSE(controller->message().has_value());
    // One signal is due although the queue did not change, because the message did.
    EXPECT_EQ(notifications(), 1);
}

TEST_F(PlayerControllerQueue, UnreadablePathsLeaveOneLineEachAndTheRestIsAdded) {
    // A null text is how collecting fails here; the reason is then read from the engine's error
    // text.
    fake.setText("qz_engine_collect", nullptr);
    fake.setError("file non trovato");
    library->unreadable = {"/p/broken.M3U8"};
    // Mixes both path separators and an upper-case playlist extension. The .M3U8 path must still
    // be taken as a playlist, or its failure would read like that of the two tracks.
    const AddedFiles added = controller->addPaths({"/m/gone.mod", "C:\\odd\\x.sid", "/p/list.m3u", "/p/broken.M3U8"});
    EXPECT_EQ(added.added, 0);
    ASSERT_EQ(added.imports.size(), 1U);
    EXPECT_EQ(added.imports[0].name, "/p/list.m3u");
    // Lines follow the order of the paths. A track is named by its last path component, whether
    // split by slash or backslash, while an unreadable playlist keeps its full path.
    EXPECT_EQ(controller->message(), "gone.mod: file non trovato\n"
                                     "x.sid: file non trovato\n"
                                     "impossibile leggere la playlist: /p/broken.M3U8");
    // The imported playlist is listed, and its tracks stay out of the queue.
    ASSERT_EQ(controller->playlists().size(), 1U);
    EXPECT_TRUE(controller->queue().empty());
}

TEST_F(PlayerControllerQueue, AFailedFirstPlayComesAfterThePathErrors) {
    library->unreadable = {"/p/broken.m3u"};
    setCollected({"/m/a.mod"});
    // A negative result means the track did not open; a later test goes back to 0 for success.
    fake.setNumber("qz_engine_play", -1);
    fake.setError("formato sconosciuto");
    const AddedFiles added = controller->addPaths({"/p/broken.m3u", "/m/a.mod"});
    EXPECT_EQ(added.added, 1);
    // Starting a track normally clears the message, so the path errors have to be put together
    // with the play error rather than be wiped by it.
    EXPECT_EQ(controller->message(), "impossibile leggere la playlist: /p/broken.m3u\n"
                                     "a.mod: formato sconosciuto");
    EXPECT_EQ(controller->currentIndex(), 0);
    EXPECT_FALSE(controller->details().has_value());
}

TEST_F(PlayerControllerQueue, PlaylistFilesNeedALibrary) {
    // Without a library there is nowhere to import a playlist to. That path gives a message, and
    // the plain track beside it is still queued.
    makeController(nullptr);
    setCollected({"/m/a.mod"});
    controller->addPaths({"/p/list.m3u", "/m/a.mod"});
    const auto english = lookupAppLocalizations(resolveLocale(""));
    EXPECT_EQ(controller->message(), english->playlistsUnavailable());
    EXPECT_EQ(refsOf(controller->queue()), Refs{"/m/a.mod"});
}

// An entry is identified by ref and subsong together, so the same file may be queued once whole
// and once for each named subsong.
TEST_F(PlayerControllerQueue, EnqueueDropsEntriesAlreadyQueued) {
    queueUp({"/m/a.sid"});
    std::vector<Track> offered = tracks({"/m/a.sid", "/m/a.sid", "/m/b.sid"});
    offered[1].subsong = 2;
    // The fourth entry repeats the second within one call. Of the four offered, the first is
    // already queued and the last is a repeat, which leaves 2 added.
    offered.push_back(offered[1]);
    EXPECT_EQ(controller->enqueue(offered), 2);
    ASSERT_EQ(controller->queue().size(), 3U);
    EXPECT_EQ(controller->queue()[1].subsong, 2);
    EXPECT_EQ(controller->queue()[2].ref, "/m/b.sid");
    // Nothing was current, so adding starts playback at the head of the queue, which is the old
    // entry and not the first of the new ones.
    EXPECT_EQ(played(), Refs{"/m/a.sid"});
    EXPECT_EQ(controller->enqueue(offered), 0);
}

TEST_F(PlayerControllerQueue, PlayingAnEntryResetsItsChannelsAndSavesItsPosition) {
    queueUp({"/m/a.mod", "/m/b.mod"});
    setDetails(4, "Tune");
    setStatus(PlaybackState::playing);
    controller->playIndex(1);
    // Leaves a mute behind on the other entry, so that the reset below has something to undo.
    controller->toggleChannelMute(2);
    ASSERT_EQ(controller->muted().size(), 1U);
    fake.clearCalls();

    controller->playIndex(0);
    // The full list matters: track info and status are read after the play call, and no channel
    // call is sent. The controller takes a newly opened track to have all its channels audible and
    // just resets its own record to four times false.
    EXPECT_EQ(fake.calls(), json::parse(R"([["qz_engine_play","handle","/m/a.mod"],
        ["qz_engine_track_info","handle"],["qz_engine_status","handle"]])"));
    EXPECT_TRUE(controller->muted().empty());
    EXPECT_EQ(controller->sentMutes(), std::vector<bool>(4, false));
    EXPECT_EQ(controller->details()->title, "Tune");
    EXPECT_EQ(controller->status().state, PlaybackState::playing);
    EXPECT_EQ(library->values["app.queue.current"], "0");

    fake.clearCalls();
    // The nearest invalid indexes on both sides of a two-entry queue. They must leave the playing
    // track alone, without a single engine call.
    for (int outside : {-1, 2}) {
        controller->playIndex(outside);
    }
    EXPECT_TRUE(fake.calls().empty());
    EXPECT_EQ(controller->currentIndex(), 0);
}

TEST_F(PlayerControllerQueue, ANamedSubsongIsSelectedOnlyWhenTheTrackHasIt) {
    // Subsongs count from 0, so 2 is the last of 3 and 5 is out of range. The last row shows that
    // a named subsong 0 is selected even when the track has no other.
    const struct {
        int subsong;
        int count;
        bool selected;
    } cases[] = {{1, 3, true}, {2, 3, true}, {5, 3, false}, {0, 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subsong);
        std::vector<Track> entry = tracks({"/m/a.nsf"});
        entry[0].subsong = c.subsong;
        // Written straight into the library's queue list and loaded by restore, because queueUp
        // takes plain refs and cannot name a subsong.
        library->lists[library->queueId()] = entry;
        controller->restore();
        // Has to come before playIndex: the number of subsongs is known to the controller from the
        // status it reads after opening the track.
        setStatus(PlaybackState::playing, 0, c.count);
        fake.clearCalls();
        controller->playIndex(0);
        const auto selects = fake.callsOf("qz_engine_select_subsong");
        ASSERT_EQ(selects.size(), c.selected ? 1U : 0U);
        if (c.selected) {
            // A recorded call holds the function name, the handle and then the arguments, so index
            // 2 is the first real argument.
            EXPECT_EQ(selects[0][2], c.subsong);
        }
    }
}

TEST_F(PlayerControllerQueue, ATrackThatCannotPlayStaysCurrentWithItsMessage) {
    // The second ref points inside an archive. Its message is expected to name the inner file,
    // broken.mod, without the archive or the folder in it.
    queueUp({"/m/a.mod", "D:\\rips\\pack.lha > Demos/broken.mod"});
    fake.setNumber("qz_engine_play", -1);
    fake.setError("nessun backend è riuscito ad aprire il file");
    controller->playIndex(1);
    EXPECT_EQ(controller->currentIndex(), 1);
    EXPECT_FALSE(controller->details().has_value());
    EXPECT_TRUE(controller->sentMutes().empty());
    const auto english = lookupAppLocalizations(resolveLocale(""));
    // This engine text is replaced by the localized one, whereas other texts, such as the one in
    // the test of path errors, are shown as they come.
    EXPECT_EQ(controller->message(), "broken.mod: " + english->coreUnsupportedFile());
    // The failed entry is saved as current too, so the position in the library agrees with the one
    // in memory.
    EXPECT_EQ(library->values["app.queue.current"], "1");

    fake.setNumber("qz_engine_play", 0);
    controller->playIndex(0);
    EXPECT_FALSE(controller->message().has_value());
}

TEST_F(PlayerControllerQueue, PlayNowFindsTheEntryOrInsertsItAfterTheCurrentOne) {
    queueUp({"/m/a.mod", "/m/b.mod", "/m/c.mod"});
    // With no current entry there is no place to insert after, so the track goes to the end, at
    // index 3.
    controller->playNow(tracks({"/m/x.mod"})[0]);
    EXPECT_EQ(refsOf(controller->queue()), (Refs{"/m/a.mod", "/m/b.mod", "/m/c.mod", "/m/x.mod"}));
    EXPECT_EQ(controller->currentIndex(), 3);

    controller->playIndex(0);
    controller->playNow(tracks({"/m/y.mod"})[0]);
    EXPECT_EQ(refsOf(controller->queue()), (Refs{"/m/a.mod", "/m/y.mod", "/m/b.mod", "/m/c.mod", "/m/x.mod"}));
    EXPECT_EQ(controller->currentIndex(), 1);
    EXPECT_EQ(refsOf(library->savedQueue()), refsOf(controller->queue()));

    // By now c.mod has moved from index 2 to 3 because y.mod was inserted before it. It is found
    // there and played, and the queue keeps its five entries.
    controller->playNow(tracks({"/m/c.mod"})[0]);
    EXPECT_EQ(controller->queue().size(), 5U);
    EXPECT_EQ(controller->currentIndex(), 3);
    // The calls were not cleared in between, so this is the whole sequence of plays, the explicit
    // playIndex(0) included.
    EXPECT_EQ(played(), (Refs{"/m/x.mod", "/m/a.mod", "/m/y.mod", "/m/c.mod"}));
}

TEST_F(PlayerControllerQueue, TransportFollowsThePositionRule) {
    // The limit for going back is 3 seconds, inclusive: at 3.0 previous opens the entry before, at
    // 3.1 it seeks to 0 in the same one. The first entry has nothing before it and restarts even
    // at 0.5. Without a current entry neither action reaches the engine.
    const struct {
        const char* label;
        std::optional<int> current;
        double position;
        std::function<void(PlayerController&)> action;
        Refs played;
        bool restarted;
    } cases[] = {
        {"next", 1, 0.0, [](auto& c) { c.next(); }, {"/m/c.mod"}, false},
        {"next on the last", 2, 0.0, [](auto& c) { c.next(); }, {}, false},
        {"next without current", std::nullopt, 0.0, [](auto& c) { c.next(); }, {}, false},
        {"previous early", 1, 3.0, [](auto& c) { c.previous(); }, {"/m/a.mod"}, false},
        {"previous late", 1, 3.1, [](auto& c) { c.previous(); }, {}, true},
        {"previous on the first", 0, 0.5, [](auto& c) { c.previous(); }, {}, true},
        {"previous without current", std::nullopt, 10.0, [](auto& c) { c.previous(); }, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // An index of -1 leaves the queue without a current entry.
        queueUp({"/m/a.mod", "/m/b.mod", "/m/c.mod"}, c.current.value_or(-1));
        setStatus(PlaybackState::playing, 0, 1, c.position);
        // Brings the faked position into the controller before the action; the calls of this poll
        // are then cleared so that they are not counted.
        controller->refresh();
        fake.clearCalls();
        c.action(*controller);
        EXPECT_EQ(played(), c.played);
        const auto seeks = fake.callsOf("qz_engine_seek");
        ASSERT_EQ(seeks.size(), c.restarted ? 1U : 0U);
        if (c.restarted) {
            EXPECT_EQ(seeks[0][2], 0.0);
        }
    }
}

TEST_F(PlayerControllerQueue, TogglePauseByState) {
    // A playing or paused track gets a pause call with 1 or 0. In the other states the current
    // entry is played, or the first one if none is current, and an empty queue does nothing. In
    // the ended row the refresh already turns the end of the last entry into idle, so the toggle
    // plays b.mod again.
    const struct {
        const char* label;
        PlaybackState state;
        Refs queue;
        std::optional<int> current;
        json paused;
        Refs played;
    } cases[] = {
        {"playing", PlaybackState::playing, {"/m/a.mod"}, 0, json::parse("[1]"), {}},
        {"paused", PlaybackState::paused, {"/m/a.mod"}, 0, json::parse("[0]"), {}},
        {"idle with current", PlaybackState::idle, {"/m/a.mod", "/m/b.mod"}, 1, json::array(), {"/m/b.mod"}},
        {"idle without current",
         PlaybackState::idle,
         {"/m/a.mod", "/m/b.mod"},
         std::nullopt,
         json::array(),
         {"/m/a.mod"}},
        {"ended", PlaybackState::ended, {"/m/a.mod", "/m/b.mod"}, 1, json::array(), {"/m/b.mod"}},
        {"empty queue", PlaybackState::idle, {}, std::nullopt, json::array(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        queueUp(c.queue, c.current.value_or(-1));
        setStatus(c.state);
        controller->refresh();
        // The fake now disagrees with what the controller last read. The toggle must decide on the
        // state it holds, and a later idle in the controller proves that it polled again.
        setStatus(PlaybackState::idle);
        fake.clearCalls();
        controller->togglePause();
        json paused = json::array();
        for (const auto& call : fake.callsOf("qz_engine_set_paused")) {
            paused.push_back(call[2]);
        }
        EXPECT_EQ(paused, c.paused);
        EXPECT_EQ(played(), c.played);
        if (!c.paused.empty()) {
            // Pausing polls at once, so the screens show the new state.
            EXPECT_EQ(controller->status().state, PlaybackState::idle);
        }
    }
}

TEST_F(PlayerControllerQueue, SeekingAndSubsongsPollAtOnce) {
    queueUp({"/m/a.nsf"}, 0);
    setStatus(PlaybackState::playing, 0, 3, 30.0);
    controller->refresh();
    fake.clearCalls();
    // 30 - 45 would be -15 and is held at 0. The fake still reports 30 and the poll after the seek
    // reads that back, so the next call asks for 30 + 10 = 40, not 10.
    controller->seekBy(-45.0);
    controller->seekBy(10.0);
    controller->seekTo(12.5);
    json seeks = json::array();
    for (const auto& call : fake.callsOf("qz_engine_seek")) {
        seeks.push_back(call[2]);
    }
    EXPECT_EQ(seeks, json::parse("[0.0, 40.0, 12.5]"));
    EXPECT_EQ(fake.callsOf("qz_engine_status").size(), 3U);

    fake.clearCalls();
    // With three subsongs the valid range is 0 to 2. The two invalid indexes cause neither a
    // selection nor a poll, hence the single status call below.
    for (int index : {-1, 3, 2}) {
        controller->selectSubsong(index);
    }
    EXPECT_EQ(callsNamed("qz_engine_select_subsong"), json::parse(R"([["qz_engine_select_subsong","handle",2]])"));
    EXPECT_EQ(fake.callsOf("qz_engine_status").size(), 1U);
}

TEST_F(PlayerControllerQueue, ThePollStepKeepsItsOrder) {
    // Gives the browser a root folder, so that it takes part in the poll with its scan status.
    library->rootFolder = "/music";
    controller->browser().restore();
    queueUp({"/m/a.mod"}, 0);
    controller->playIndex(0);
    setExportStatus(true);
    // An export has to be under way for the poll to include the two export calls.
    controller->startExport("/out/a.wav", false, false);
    setStatus(PlaybackState::playing);
    fake.setScope({0.5F, -0.5F}, 1);
    library->calls.clear();
    fake.clearCalls();
    std::vector<std::string> order;
    // Notes how many engine calls had been made when each signal came, which places the signals
    // within the order of the calls.
    QObject::connect(controller.get(), &PlayerController::changed,
                     [&] { order.push_back("notify after " + std::to_string(fake.calls().size()) + " engine calls"); });

    controller->refresh();
    EXPECT_EQ(library->calls, (std::vector<std::string>{"scanStatus"}));
    // The export is looked at before the playback status, and the scope comes last because it is
    // fetched depending on the state just read.
    EXPECT_EQ(fake.calls(), json::parse(R"([["qz_engine_export_status","handle"],["qz_engine_export_error","handle"],
        ["qz_engine_status","handle"],["qz_engine_scope","handle",1024]])"));
    // The browser's progress notification comes first, relayed; the controller's own comes last.
    EXPECT_EQ(order, (std::vector<std::string>{"notify after 0 engine calls", "notify after 4 engine calls"}));
    EXPECT_EQ(*controller->scope(), (std::vector<float>{0.5F, -0.5F}));
}

TEST_F(PlayerControllerQueue, TheScopeFadesByAFactorPerTickAndSettlesAtZero) {
    queueUp({"/m/a.mod"}, 0);
    std::vector<float> samples(2048, 0.25F);
    // One sample of full size among quieter ones, so that fading by a common factor can be told
    // from cutting off small samples one by one.
    samples[7] = -1.0F;
    fake.setScope(samples, 1024);
    setStatus(PlaybackState::playing);
    controller->refresh();
    ASSERT_EQ(controller->scope()->size(), 2048U);

    setStatus(PlaybackState::paused);
    fake.clearCalls();
    float expected = 1.0F;
    for (int tick = 1; tick <= 18; ++tick) {
        controller->refresh();
        expected *= 0.72F;
        ASSERT_FLOAT_EQ((*controller->scope())[7], -expected) << "tick " << tick;
        // From tick 14 this sample is below 0.003 (0.25 x 0.72^14 is about 0.0025) and must still
        // be scaled exactly. The loudest sample decides when the trace is silent, not each one for
        // itself.
        ASSERT_FLOAT_EQ((*controller->scope())[0], 0.25F * expected / 1.0F) << "tick " << tick;
    }
    // After 18 ticks the peak is 0.72^18, about 0.0027. The next tick sets the whole buffer to
    // zero instead of fading on through ever smaller values.
    EXPECT_LT(expected, 0.003F);
    controller->refresh();
    EXPECT_EQ(*controller->scope(), std::vector<float>(2048, 0.0F));
    controller->refresh();
    EXPECT_EQ(*controller->scope(), std::vector<float>(2048, 0.0F));
    // Fading works on the samples already held; while paused the engine is not asked for new ones.
    EXPECT_TRUE(fake.callsOf("qz_engine_scope").empty());
}

TEST_F(PlayerControllerQueue, TheScopeIsANewBufferPerPollWhilePlayingAndTheSameOnceSilent) {
    queueUp({"/m/a.mod"}, 0);
    fake.setScope({0.5F, -0.5F}, 1);
    setStatus(PlaybackState::playing);
    controller->refresh();
    const auto first = controller->scope();
    controller->refresh();
    // Compares the buffers themselves, the line below their contents. Equal samples still come in
    // a new buffer while playing, and the one taken earlier keeps its values.
    EXPECT_NE(controller->scope(), first);
    EXPECT_EQ(*controller->scope(), *first);

    setStatus(PlaybackState::paused);
    PlayerController::ScopeBuffer previous;
    int ticks = 0;
    // previous starts out empty, so the loop runs at least once. It ends when a refresh hands back
    // the same buffer; the limit of 40 keeps a trace that does not settle from hanging the test.
    while (controller->scope() != previous && ticks < 40) {
        previous = controller->scope();
        controller->refresh();
        ++ticks;
    }
    EXPECT_EQ(*controller->scope(), std::vector<float>(2, 0.0F));
    controller->refresh();
    EXPECT_EQ(controller->scope(), previous);
}

TEST_F(PlayerControllerQueue, ThePollRestsWhileNothingMovesAndTakesUpItsPaceAtTheNextChange) {
    queueUp({"/m/a.mod"}, 0);
    fake.setScope({0.5F, -0.5F}, 1);
    setStatus(PlaybackState::playing);
    controller->start();
    const QTimer& timer = *controller->pollTimer();
    // Resting means a longer interval than 33 ms, not a stopped timer: the poll must go on, or a
    // change in the engine would go unnoticed.
    const auto resting = [&] { return timer.isActive() && timer.interval() > 33; };
    for (int tick = 0; tick < 3; ++tick) {
        controller->refresh();
        EXPECT_EQ(timer.interval(), 33);
    }

    // Paused, the trace fades at the full pace, and once it stays the same the poll rests.
    setStatus(PlaybackState::paused);
    int ticks = 0;
    while (!resting() && ticks < 40) {
        controller->refresh();
        ++ticks;
    }
    EXPECT_TRUE(resting());
    // Starting from 0.5 the trace is still at 0.5 x 0.72^15, about 0.0036, after 15 ticks. A
    // smaller count would mean that the poll slowed down during the fade.
    EXPECT_GT(ticks, 15);
    EXPECT_EQ(*controller->scope(), std::vector<float>(2, 0.0F));
    controller->refresh();
    EXPECT_TRUE(resting());

    // Any change may set something moving: the next poll comes at the full pace and rests again.
    controller->setVolume(0.4);
    // Checked before any refresh: the change itself sets the interval back, without waiting for
    // the slow tick to come round.
    EXPECT_EQ(timer.interval(), 33);
    controller->refresh();
    EXPECT_TRUE(resting());

    // Playing again.
    setStatus(PlaybackState::playing);
    // The controller still holds paused, so this resumes. It polls at once and finds the engine
    // playing, which is why the pace stays full afterwards.
    controller->togglePause();
    EXPECT_EQ(timer.interval(), 33);
    controller->refresh();
    EXPECT_EQ(timer.interval(), 33);

    // Stopped at the end of the queue: the trace fades, then the poll rests.
    setStatus(PlaybackState::ended);
    controller->refresh();
    EXPECT_EQ(controller->status().state, PlaybackState::idle);
    // Reports what a stopped engine would. Left at ended, the polls below would meet the end of
    // the track again.
    setStatus(PlaybackState::idle);
    ticks = 0;
    while (!resting() && ticks < 40) {
        controller->refresh();
        ++ticks;
    }
    EXPECT_TRUE(resting());
}

// NaN and infinity stay what they are when multiplied by 0.72, so unless they are turned into 0
// the trace could not settle and the poll could not rest.
TEST_F(PlayerControllerQueue, SamplesThatAreNotNumbersFadeAsSilence) {
    queueUp({"/m/a.mod"}, 0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    fake.setScope({nan, 0.5F, inf, -inf}, 2);
    setStatus(PlaybackState::playing);
    controller->refresh();
    setStatus(PlaybackState::paused);
    controller->refresh();
    // The one finite sample fades as usual, 0.5 x 0.72 = 0.36, while the other three are zero from
    // the first tick on.
    EXPECT_EQ(*controller->scope(), (std::vector<float>{0.0F, 0.36F, 0.0F, 0.0F}));
    for (int tick = 0; tick < 30; ++tick) {
        controller->refresh();
    }
    EXPECT_EQ(*controller->scope(), std::vector<float>(4, 0.0F));
}

TEST_F(PlayerControllerQueue, APositionThatIsNotAFiniteNumberIsNotSought) {
    queueUp({"/m/a.mod"}, 0);
    setStatus(PlaybackState::playing, 0, 1, 30.0, 90.0);
    controller->refresh();
    fake.clearCalls();
    controller->seekTo(std::numeric_limits<double>::quiet_NaN());
    controller->seekTo(std::numeric_limits<double>::infinity());
    // A finite step too far back is held at 0, as the seeking test shows. An infinite one is
    // dropped instead, so the check has to come before the clamping.
    controller->seekBy(-std::numeric_limits<double>::infinity());
    controller->seekBy(std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(fake.callsOf("qz_engine_seek").empty());
    EXPECT_TRUE(fake.callsOf("qz_engine_play").empty());
}

// An entry without a named subsong stands for the whole file. With three subsongs the end of 0
// selects 1 and the end of 1 selects 2 without opening the file again; after 2 the next entry is
// played.
TEST_F(PlayerControllerQueue, AWholeFileGoesThroughItsSubsongsThenTheNextEntry) {
    queueUp({"/m/a.nsf", "/m/b.nsf"});
    controller->playIndex(0);
    for (int subsong : {0, 1}) {
        setStatus(PlaybackState::ended, subsong, 3);
        fake.clearCalls();
        controller->refresh();
        EXPECT_EQ(callsNamed("qz_engine_select_subsong"),
                  json::array({json::array({"qz_engine_select_subsong", "handle", subsong + 1})}));
        EXPECT_TRUE(played().empty());
    }
    setStatus(PlaybackState::ended, 2, 3);
    fake.clearCalls();
    controller->refresh();
    EXPECT_EQ(played(), Refs{"/m/b.nsf"});
    EXPECT_EQ(controller->currentIndex(), 1);
}

TEST_F(PlayerControllerQueue, ANamedSubsongGoesOnWithTheNextEntry) {
    std::vector<Track> entries = tracks({"/m/a.nsf", "/m/b.nsf"});
    // The file has a subsong 2 left after this one, but the entry names just subsong 1, so its end
    // is the end of the entry.
    entries[0].subsong = 1;
    library->lists[library->queueId()] = entries;
    controller->restore();
    controller->playIndex(0);
    setStatus(PlaybackState::ended, 1, 3);
    fake.clearCalls();
    controller->refresh();
    EXPECT_TRUE(fake.callsOf("qz_engine_select_subsong").empty());
    EXPECT_EQ(played(), Refs{"/m/b.nsf"});
}

TEST_F(PlayerControllerQueue, TheLastEntryEndsInIdleAndStaysCurrent) {
    queueUp({"/m/a.mod", "/m/b.mod"});
    controller->playIndex(1);
    setStatus(PlaybackState::ended, 0, 1, 90.0, 90.0);
    fake.clearCalls();
    controller->refresh();
    EXPECT_EQ(fake.callsOf("qz_engine_stop").size(), 1U);
    EXPECT_TRUE(played().empty());
    EXPECT_EQ(controller->status().state, PlaybackState::idle);
    // The fake still reports ended with a length of 90. The controller must replace the status it
    // has just read by an empty idle one, not merely change the state.
    EXPECT_EQ(controller->status().duration, std::nullopt);
    EXPECT_EQ(controller->currentIndex(), 1);

    // The entry that ended is still current, so toggling plays it from idle again.
    controller->togglePause();
    EXPECT_EQ(played(), Refs{"/m/b.mod"});
}

TEST_F(PlayerControllerQueue, RemovingMovingAndClearingKeepTheCurrentEntry) {
    // Every row starts with a, b, c, d and c current at index 2; the expected index is where c
    // ends up. The target of moveTrack is the index after the move: 0 to 3 gives b, c, d, a with c
    // at 1, and 3 to 1 gives a, d, b, c with c at 3. Playback stops just when c itself leaves the
    // queue.
    const struct {
        const char* label;
        std::function<void(PlayerController&)> edit;
        Refs queue;
        std::optional<int> current;
        bool stopped;
    } cases[] = {
        {"remove before", [](auto& c) { c.removeTrack(0); }, {"b", "c", "d"}, 1, false},
        {"remove after", [](auto& c) { c.removeTrack(3); }, {"a", "b", "c"}, 2, false},
        {"remove current", [](auto& c) { c.removeTrack(2); }, {"a", "b", "d"}, std::nullopt, true},
        {"remove outside", [](auto& c) { c.removeTrack(4); }, {"a", "b", "c", "d"}, 2, false},
        {"move current", [](auto& c) { c.moveTrack(2, 0); }, {"c", "a", "b", "d"}, 0, false},
        {"move over current down", [](auto& c) { c.moveTrack(0, 3); }, {"b", "c", "d", "a"}, 1, false},
        {"move over current up", [](auto& c) { c.moveTrack(3, 1); }, {"a", "d", "b", "c"}, 3, false},
        {"move elsewhere", [](auto& c) { c.moveTrack(0, 1); }, {"b", "a", "c", "d"}, 2, false},
        {"move onto itself", [](auto& c) { c.moveTrack(1, 1); }, {"a", "b", "c", "d"}, 2, false},
        {"move outside", [](auto& c) { c.moveTrack(1, 4); }, {"a", "b", "c", "d"}, 2, false},
        {"clear", [](auto& c) { c.clearQueue(); }, {}, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        queueUp({"a", "b", "c", "d"});
        // Set before playIndex, which reads the track info. The details then tell below whether
        // the track is still open.
        setDetails(2);
        controller->playIndex(2);
        fake.clearCalls();
        c.edit(*controller);
        EXPECT_EQ(refsOf(controller->queue()), c.queue);
        EXPECT_EQ(refsOf(library->savedQueue()), c.queue);
        EXPECT_EQ(controller->currentIndex(), c.current);
        EXPECT_EQ(library->values["app.queue.current"], QString::number(c.current.value_or(-1)));
        EXPECT_EQ(fake.callsOf("qz_engine_stop").size(), c.stopped ? 1U : 0U);
        EXPECT_EQ(controller->details().has_value(), !c.stopped);
    }
}

TEST_F(PlayerControllerQueue, ASubsongChangeMayNotDuplicateAnEntry) {
    std::vector<Track> entries = tracks({"/m/a.nsf", "/m/a.nsf", "/m/b.nsf"});
    entries[1].subsong = 1;
    library->lists[library->queueId()] = entries;
    controller->restore();
    // Entry 0 with subsong 1 would equal entry 1, so the change is refused; index 3 on the next
    // line is refused for being outside the queue.
    EXPECT_EQ(controller->setTrackSubsong(0, 1), false);
    EXPECT_EQ(controller->setTrackSubsong(3, 0), false);
    EXPECT_EQ(controller->queue()[0].subsong, std::nullopt);
    EXPECT_EQ(controller->setTrackSubsong(0, 2), true);
    // Giving an entry the subsong it already has succeeds: it must not be taken for a duplicate of
    // itself.
    EXPECT_EQ(controller->setTrackSubsong(1, 1), true);
    EXPECT_EQ(library->savedQueue()[0].subsong, 2);
    EXPECT_TRUE(played().empty());
}

TEST_F(PlayerControllerQueue, ALibraryFailureWhileSavingKeepsTheQueueInMemory) {
    library->failing = {"setEntries"};
    setCollected({"/m/a.mod"});
    controller->enqueue(tracks({"/m/a.mod"}));
    EXPECT_EQ(refsOf(controller->queue()), Refs{"/m/a.mod"});
    EXPECT_EQ(controller->message(), std::nullopt) << "the first play clears it";
    // With the position failing as well, removing the entry starts no track that would clear the
    // message, so the text stays, and stays a single line.
    library->failing = {"setEntries", "setSetting"};
    controller->removeTrack(0);
    EXPECT_EQ(controller->message(), "library: database bloccato");
    EXPECT_TRUE(controller->queue().empty());
}

// The failure to save is told apart from "already queued" (0) and "refused" (false).
TEST_F(PlayerControllerQueue, AFailedSaveIsNeitherAlreadyQueuedNorARefusal) {
    // An entry is made current here so that the enqueue below starts nothing; a play would clear
    // the message being tested.
    queueUp({"/m/a.nsf"}, 0);
    library->failing = {"setEntries"};
    EXPECT_EQ(controller->enqueue(tracks({"/m/b.nsf"})), std::nullopt);
    EXPECT_EQ(controller->setTrackSubsong(0, 2), std::nullopt);
    EXPECT_EQ(controller->message(), "library: database bloccato");
    // b.nsf stayed in memory although saving it failed, so it now counts as already queued and the
    // still failing library is not needed.
    EXPECT_EQ(controller->enqueue(tracks({"/m/b.nsf"})), 0) << "nothing new needs no save";
    EXPECT_EQ(refsOf(controller->queue()), (Refs{"/m/a.nsf", "/m/b.nsf"}));

    makeController(nullptr);
    EXPECT_EQ(controller->enqueue(tracks({"/m/c.nsf"})), 1) << "without a library the queue is only in memory";
    EXPECT_EQ(controller->setTrackSubsong(0, 1), true);
}

TEST_F(PlayerControllerQueue, MutingAndSoloingSendOnlyWhatChanged) {
    queueUp({"/m/a.mod"});
    setDetails(4);
    controller->playIndex(0);
    // The steps build on each other, so their order matters. While any channel is soloed just the
    // soloed ones are heard, and otherwise all that are not muted. Calls go out for channels whose
    // result differs from what was last sent: soloing 2 silences 0, 1 and 3 and opens 2 in spite
    // of its mute.
    const struct {
        const char* label;
        std::function<void(PlayerController&)> toggle;
        json sent;
        std::vector<bool> audible;
    } steps[] = {
        {"mute 2", [](auto& c) { c.toggleChannelMute(2); }, json::parse("[[2,1]]"), {true, true, false, true}},
        {"solo 2 wins over its mute",
         [](auto& c) { c.toggleChannelSolo(2); },
         json::parse("[[0,1],[1,1],[2,0],[3,1]]"),
         {false, false, true, false}},
        {"solo 0 too", [](auto& c) { c.toggleChannelSolo(0); }, json::parse("[[0,0]]"), {true, false, true, false}},
        {"clear the solos",
         [](auto& c) {
             // Leaves 2 as the only solo, so channel 0 is silenced first, giving [0,1].
             c.toggleChannelSolo(0);
             // With no solo left the mute of 2 counts again: 0, 1 and 3 are opened and 2 is
             // silenced, the remaining four calls.
             c.toggleChannelSolo(2);
         },
         json::parse("[[0,1],[0,0],[1,0],[2,1],[3,0]]"),
         {true, true, false, true}},
        {"outside",
         [](auto& c) {
             c.toggleChannelMute(4);
             c.toggleChannelSolo(-1);
         },
         json::array(),
         {true, true, false, true}},
        {"reset", [](auto& c) { c.resetChannels(); }, json::parse("[[2,0]]"), {true, true, true, true}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.label);
        fake.clearCalls();
        step.toggle(*controller);
        json sent = json::array();
        for (const auto& call : fake.callsOf("qz_engine_set_channel_muted")) {
            sent.push_back({call[2], call[3]});
        }
        EXPECT_EQ(sent, step.sent);
        for (int channel = 0; channel < 4; ++channel) {
            EXPECT_EQ(controller->channelAudible(channel), step.audible[channel]) << channel;
        }
        // Tells whether the result differs from all channels being audible, so it is false again
        // after the reset.
        EXPECT_EQ(controller->channelsChanged(), step.audible != std::vector<bool>(4, true));
    }
}

TEST_F(PlayerControllerQueue, ChannelsNeedAnOpenTrack) {
    // Queued but not played, so there are no details and no channel count to check an index
    // against.
    queueUp({"/m/a.mod"});
    controller->toggleChannelMute(0);
    controller->toggleChannelSolo(0);
    EXPECT_TRUE(controller->muted().empty());
    EXPECT_TRUE(controller->soloed().empty());
    EXPECT_FALSE(controller->channelsChanged());
}

TEST_F(PlayerControllerQueue, PlayingEntryAndSubsongList) {
    std::vector<Track> entries = tracks({"/m/a.nsf", "/m/b.nsf"});
    library->lists[library->queueId()] = entries;
    LibraryItem known;
    known.ref = "/m/b.nsf";
    known.subsongs = 3;
    // The middle length is unknown. It must stay an empty place in the list, so that the third
    // keeps its index.
    known.durations = {12.0, std::nullopt, 30.5};
    library->items = {known};
    controller->restore();
    EXPECT_EQ(controller->playingEntry(), std::nullopt);

    setStatus(PlaybackState::playing, 1, 4);
    controller->playIndex(0);
    ASSERT_TRUE(controller->playingEntry().has_value());
    // The queue entry names no subsong; the engine's report supplies the one now playing, since
    // the file has more than one.
    EXPECT_EQ(controller->playingEntry()->subsong, 1);
    // For the playing entry the count comes from the engine: four places, with no lengths known.
    EXPECT_EQ(controller->subsongsOf(entries[0]), (std::vector<std::optional<double>>(4)));
    EXPECT_EQ(controller->subsongsOf(entries[1]), (std::vector<std::optional<double>>{12.0, std::nullopt, 30.5}));
    // Two lengths for three subsongs can no longer be matched up, so all of them are dropped and
    // the count of 3 alone is used.
    library->items[0].durations.pop_back();
    EXPECT_EQ(controller->subsongsOf(entries[1]), (std::vector<std::optional<double>>(3)));
    EXPECT_EQ(controller->subsongsOf(tracks({"/m/c.nsf"})[0]), std::nullopt);

    setStatus(PlaybackState::playing, 0, 1);
    controller->refresh();
    // With a single subsong there is nothing to tell apart, so the entry is given without a
    // number.
    EXPECT_EQ(controller->playingEntry()->subsong, std::nullopt);
    EXPECT_EQ(controller->subsongsOf(entries[0]), (std::vector<std::optional<double>>(1)));
}

TEST_F(PlayerControllerQueue, InitialAndChosenFilesAreAdded) {
    setCollected({"/m/a.mod"});
    // The reply mixes in a number. It is skipped, and the two strings around it are collected in
    // their order.
    replies["initialFiles"] = embed::ChannelList{"/m/a.mod", 4, "/m/b.mod"};
    awaitDialog([&](auto done) { controller->openInitialFiles(done); });
    EXPECT_EQ(dialogs.back().method, "initialFiles");
    EXPECT_TRUE(dialogs.back().arguments.isNull());
    EXPECT_EQ(callsNamed("qz_engine_collect"), json::parse(R"([["qz_engine_collect","handle","/m/a.mod"],
                                                              ["qz_engine_collect","handle","/m/b.mod"]])"));

    // An empty value is the answer when nothing was chosen. The callback must still be called,
    // with zero counts, or a caller would wait forever.
    replies["openFiles"] = embed::ChannelValue();
    std::optional<AddedFiles> added;
    controller->openFiles([&](AddedFiles files) { added = files; });
    // The reply comes through the event loop, so the callback has not run yet when openFiles
    // returns.
    ASSERT_TRUE(processUntil([&] { return added.has_value(); }));
    EXPECT_EQ(added->found, 0);
    const auto english = lookupAppLocalizations(resolveLocale(""));
    EXPECT_TRUE(dialogs.back().arguments ==
                embed::ChannelValue(embed::ChannelMap{{"message", english->dialogOpenFiles().toStdString()}}));
}

// Calling addPaths with no paths clears the message, as tested above, so an empty choice must not
// be passed on to it. An empty value and an empty list count the same.
TEST_F(PlayerControllerQueue, NothingChosenKeepsTheMessage) {
    setCollected({"/m/a.mod"});
    fake.setNumber("qz_engine_play", -1);
    fake.setError("formato sconosciuto");
    controller->addPaths({"/m/a.mod"});
    ASSERT_TRUE(controller->message().has_value());
    const QString shown = *controller->message();

    for (const embed::ChannelValue& reply : {embed::ChannelValue(), embed::ChannelValue(embed::ChannelList{})}) {
        replies["openFiles"] = reply;
        replies["initialFiles"] = reply;
        awaitDialog([&](auto done) { controller->openFiles(done); });
        awaitDialog([&](auto done) { controller->openInitialFiles(done); });
        EXPECT_EQ(controller->message(), shown);
    }
}

TEST_F(PlayerControllerQueue, AFailedDialogCallChangesNothing) {
    // Takes the handler away, so the dialog call gets no usable answer.
    runnerFiles.setMethodCallHandler({});
    setCollected({"/m/a.mod"});
    bool completed = false;
    controller->openFiles([&](AddedFiles) { completed = true; });
    // Shares the flag with the callback: neither a result nor a changed signal may come.
    QObject::connect(controller.get(), &PlayerController::changed, [&] { completed = true; });
    // Nothing is expected to happen, so there is no condition to wait for; a fixed number of
    // rounds gives a wrong reaction the chance to show.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(completed);
    EXPECT_TRUE(controller->queue().empty());
}

} // namespace
