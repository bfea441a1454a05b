/*
 * Tests the pieces that carry messages between the application and its runner: tray state, dock
 * icon and file drops. The fixture plays the runner, with channels on the bus's host side, while
 * MiniPlayer, followSkinInDock and FileDrop use the application side. Messages arrive as the event
 * loop runs, so a test changes the controller, calls deliver() and then looks at what was
 * recorded; in the other direction command() sends a message and waits for the answer.
 */
#include "ControllerFixture.h"

#include "player/FileDrop.h"
#include "player/FollowSkinInDock.h"
#include "player/MiniPlayer.h"

#include <QLabel>

#include <limits>

using namespace qz::test;

namespace {

// Records each tray state and icon name the application sends. The handlers answer success and are
// set before a test creates its bridge, so the first message is caught as well.
class BridgesTest : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        runnerTray.setMethodCallHandler([this](const embed::MethodCall& call, const embed::MethodResult& result) {
            EXPECT_EQ(call.method, "update");
            trayUpdates.push_back(call.arguments);
            result.success();
        });
        runnerIcon.setMethodCallHandler([this](const embed::MethodCall& call, const embed::MethodResult& result) {
            EXPECT_EQ(call.method, "setSkin");
            icons.push_back(call.arguments);
            result.success();
        });
    }

    // Lets every message sent so far arrive.
    static void deliver() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
        }
    }

    // Sends a command as the runner does and waits for the application's answer.
    embed::MethodResponse command(embed::MethodChannel& channel, const std::string& method,
                                  const embed::ChannelValue& argument = {}) {
        std::optional<embed::MethodResponse> response;
        channel.invokeMethod(method, argument, [&](const embed::MethodResponse& r) { response = r; });
        EXPECT_TRUE(processUntil([&] { return response.has_value(); }));
        return response.value_or(embed::NotImplemented{});
    }

    // The expected label map, built from the catalogue separately from the application's own, with
    // UTF-8 strings as the channel carries them.
    static embed::ChannelValue labels(const AppLocalizations& texts) {
        return embed::ChannelMap{
            {"idle", texts.miniPlayerIdle().toStdString()}, {"play", texts.play().toStdString()},
            {"pause", texts.pause().toStdString()},         {"previous", texts.miniPlayerPrevious().toStdString()},
            {"next", texts.miniPlayerNext().toStdString()}, {"volume", texts.volume().toStdString()},
            {"mute", texts.miniPlayerMute().toStdString()}, {"open", texts.miniPlayerOpen().toStdString()},
            {"quit", texts.miniPlayerQuit().toStdString()},
        };
    }

    embed::MethodChannel runnerTray{bus.hostMessenger(), "quaverlark/tray"};
    embed::MethodChannel runnerIcon{bus.hostMessenger(), "quaverlark/icon"};
    embed::MethodChannel runnerDrop{bus.hostMessenger(), "quaverlark/drop"};
    std::vector<embed::ChannelValue> trayUpdates;
    std::vector<embed::ChannelValue> icons;
};

// The whole state while the mini player is off: no title, volume or labels go with it, so changes
// to those can't alter it.
const embed::ChannelValue hidden = embed::ChannelMap{{"visible", false}};

TEST_F(BridgesTest, TheTraySeesTheWholeStateOnlyWhenItChanged) {
    MiniPlayer tray(*controller, bus.appMessenger());
    controller->refresh();
    controller->refresh();
    deliver();
    ASSERT_EQ(trayUpdates.size(), 1U);
    EXPECT_TRUE(trayUpdates[0] == hidden);

    queueUp({"/m/a.mod", "/m/b.mod"});
    setDetails(2, "Tune");
    setStatus(PlaybackState::paused);
    controller->playIndex(0);
    controller->refresh();
    deliver();
    EXPECT_EQ(trayUpdates.size(), 1U) << "the state with the mini player off never changes";

    controller->setMiniPlayer(true);
    controller->refresh();
    deliver();
    ASSERT_EQ(trayUpdates.size(), 2U);
    const auto english = lookupAppLocalizations(AppLocale{"en"});
    // canPrevious is true even at the first track, since going back can restart it. playing is
    // false for a paused track, while its title is still shown.
    EXPECT_TRUE(trayUpdates[1] == embed::ChannelValue(embed::ChannelMap{
                                      {"visible", true},
                                      {"title", "Tune"},
                                      {"subtitle", "Lizardking"},
                                      {"playing", false},
                                      {"canPlay", true},
                                      {"canPrevious", true},
                                      {"canNext", true},
                                      {"volume", 0.8},
                                      {"skin", "modern"},
                                      {"labels", labels(*english)},
                                  }));

    controller->setVolume(0.5);
    controller->refresh();
    deliver();
    ASSERT_EQ(trayUpdates.size(), 3U);
    EXPECT_EQ(*trayUpdates[2].find("volume"), embed::ChannelValue(0.5));

    // Labels belong to the state, so a new language sends an update by itself, without a refresh.
    controller->setLanguage("de");
    deliver();
    ASSERT_EQ(trayUpdates.size(), 4U);
    EXPECT_TRUE(*trayUpdates[3].find("labels") == labels(*lookupAppLocalizations(AppLocale{"de"})));

    controller->setMiniPlayer(false);
    deliver();
    ASSERT_EQ(trayUpdates.size(), 5U);
    EXPECT_TRUE(trayUpdates[4] == hidden);
}

TEST_F(BridgesTest, TrayTitlesFallBackByWhatIsKnown) {
    controller->setMiniPlayer(true);
    // Index 1 is the last of two tracks, so canNext is false there and true at 0. A blank title
    // falls back to the file name, b.mod for /m/b.mod, and with nothing current both texts are
    // empty.
    const struct {
        const char* label;
        std::optional<int> current;
        std::string title;
        std::string subtitle;
        bool canNext;
    } cases[] = {
        {"nothing current", std::nullopt, "", "", false},
        {"untitled", 1, "b.mod", "Lizardking", false},
        {"first", 0, "a.mod", "Lizardking", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        queueUp({"/m/a.mod", "/m/b.mod"}, c.current.value_or(-1));
        setDetails(0, "");
        if (c.current) {
            controller->playIndex(*c.current);
        }
        const embed::ChannelValue state = miniPlayerState(*controller);
        EXPECT_EQ(*state.find("title"), embed::ChannelValue(c.title));
        EXPECT_EQ(*state.find("subtitle"), embed::ChannelValue(c.subtitle));
        EXPECT_EQ(*state.find("canPrevious"), embed::ChannelValue(c.current.has_value()));
        EXPECT_EQ(*state.find("canNext"), embed::ChannelValue(c.canNext));
    }
    // With no author either, the subtitle falls back to the player's name, NSF.
    fake.setText("qz_engine_track_info", R"({"file":"x","packers":[],"backend":"gme","format":"","player":"NSF",)"
                                         R"("title":"","author":"","subsongCount":1})");
    controller->playIndex(0);
    EXPECT_EQ(*miniPlayerState(*controller).find("subtitle"), embed::ChannelValue("NSF"));
    // Equal addresses from two separate catalogues show that the label map is kept per language
    // and not rebuilt on every call.
    EXPECT_EQ(&miniPlayerLabels(*lookupAppLocalizations(AppLocale{"fr"})),
              &miniPlayerLabels(*lookupAppLocalizations(AppLocale{"fr"})));
    EXPECT_EQ(miniPlayerOption(*lookupAppLocalizations(AppLocale{"en"})),
              lookupAppLocalizations(AppLocale{"en"})->miniPlayerOptionWindows());
}

TEST_F(BridgesTest, TrayCommandsReachTheController) {
    MiniPlayer tray(*controller, bus.appMessenger());
    queueUp({"/m/a.mod", "/m/b.mod", "/m/c.mod"}, 1);
    setStatus(PlaybackState::playing, 0, 1, 10.0);
    controller->refresh();

    // The rows run in order on one controller, so the volume carries over: 1 as an integer gives
    // 1.0, 0.25 replaces it, and text or NaN leaves 0.25 in place. played lists what the engine is
    // asked to start by that command alone.
    const struct {
        const char* label;
        std::string method;
        embed::ChannelValue argument;
        std::vector<std::string> played;
        double volume;
    } commands[] = {
        {"next", "next", {}, {"/m/c.mod"}, 0.8},
        {"previous restarts late in a track", "previous", {}, {}, 0.8},
        {"volume as an integer", "setVolume", std::int32_t{1}, {}, 1.0},
        {"volume as a double", "setVolume", 0.25, {}, 0.25},
        {"volume as text", "setVolume", "loud", {}, 0.25},
        {"volume not a number", "setVolume", std::numeric_limits<double>::quiet_NaN(), {}, 0.25},
        {"unknown", "quit", {}, {}, 0.25},
        {"pause", "togglePause", {}, {}, 0.25},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.label);
        fake.clearCalls();
        const embed::MethodResponse response = command(runnerTray, c.method, c.argument);
        // A command that is unknown or has an unusable argument is answered with an empty success
        // too, just like one that worked.
        ASSERT_TRUE(std::holds_alternative<embed::ChannelValue>(response));
        EXPECT_TRUE(std::get<embed::ChannelValue>(response).isNull());
        EXPECT_EQ(played(), c.played);
        EXPECT_EQ(controller->volume(), c.volume);
    }
    EXPECT_EQ(fake.callsOf("qz_engine_set_paused").size(), 1U);
}

TEST_F(BridgesTest, TheIconFollowsTheSkinOncePerChange) {
    // The current skin is sent at once, before any change.
    followSkinInDock(*controller, bus.appMessenger());
    deliver();
    ASSERT_EQ(icons.size(), 1U);
    EXPECT_EQ(icons[0], embed::ChannelValue("modern"));

    // Only a skin that differs from the last one sent matters: the refreshes, the volume and the
    // second retro add nothing, leaving one message.
    controller->refresh();
    controller->setVolume(0.3);
    controller->setSkin(Skin::retro);
    controller->refresh();
    controller->setSkin(Skin::retro);
    deliver();
    ASSERT_EQ(icons.size(), 2U);
    EXPECT_EQ(icons[1], embed::ChannelValue("retro"));
}

TEST_F(BridgesTest, BridgesWithoutARunnerHandlerStayQuiet) {
    // Takes the runner's handler away, so nothing on that side accepts the update. The state must
    // still be remembered as sent.
    runnerTray.setMethodCallHandler({});
    MiniPlayer tray(*controller, bus.appMessenger());
    deliver();
    controller->refresh();
    ASSERT_TRUE(tray.lastSent().has_value());
    EXPECT_TRUE(*tray.lastSent() == hidden);
}

class FileDropTest : public BridgesTest {
protected:
    // drops is captured by reference and must outlive the returned view, so tests declare it
    // first.
    std::unique_ptr<FileDrop> makeDrop(std::vector<QStringList>& drops) {
        auto drop = std::make_unique<FileDrop>(
            bus.appMessenger(),
            [&drops, this](const QStringList& paths) {
                // Read inside the callback to prove that the drag state ends before the paths are
                // handed over. overlayShownAtDrop starts as true, so a callback that never ran
                // would fail the check as well.
                overlayShownAtDrop = FileDrop::active()->dragging();
                drops.push_back(paths);
            },
            new QLabel("drop here"), new QLabel("content"));
        drop->resize(300, 200);
        drop->show();
        return drop;
    }

    bool overlayShownAtDrop = true;
};

TEST_F(FileDropTest, DropEventsReachTheActiveDropState) {
    std::vector<QStringList> drops;
    auto drop = makeDrop(drops);
    EXPECT_EQ(FileDrop::active(), drop.get());
    EXPECT_FALSE(drop->dragging());

    command(runnerDrop, "enter");
    EXPECT_TRUE(drop->dragging());
    command(runnerDrop, "exit");
    EXPECT_FALSE(drop->dragging());

    command(runnerDrop, "enter");
    // Entries that aren't text are skipped and the others keep their order: the 3 between the two
    // paths vanishes.
    const embed::MethodResponse answer =
        command(runnerDrop, "drop", embed::ChannelList{"/m/a.mod", std::int32_t{3}, "/m/b.mod"});
    EXPECT_TRUE(std::holds_alternative<embed::ChannelValue>(answer));
    ASSERT_EQ(drops.size(), 1U);
    EXPECT_EQ(drops[0], (QStringList{"/m/a.mod", "/m/b.mod"}));
    EXPECT_FALSE(overlayShownAtDrop);

    for (const embed::ChannelValue& nothing : {embed::ChannelValue(), embed::ChannelValue(embed::ChannelList{})}) {
        command(runnerDrop, "enter");
        command(runnerDrop, "drop", nothing);
        EXPECT_FALSE(drop->dragging());
    }
    EXPECT_EQ(drops.size(), 1U);

    command(runnerDrop, "enter");
    // A bare string in place of a list is refused with an error, yet the drag still has to end, or
    // the view would stay in its dragging state.
    const embed::MethodResponse wrong = command(runnerDrop, "drop", "/m/a.mod");
    EXPECT_TRUE(std::holds_alternative<embed::MethodError>(wrong));
    EXPECT_FALSE(drop->dragging());
    EXPECT_EQ(drops.size(), 1U);
}

TEST_F(FileDropTest, TheDropViewMadeLastReceives) {
    std::vector<QStringList> first;
    std::vector<QStringList> second;
    auto older = makeDrop(first);
    auto newer = makeDrop(second);
    command(runnerDrop, "drop", embed::ChannelList{"/m/a.mod"});
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(second.size(), 1U);

    older.reset();
    command(runnerDrop, "drop", embed::ChannelList{"/m/b.mod"});
    EXPECT_EQ(second.size(), 2U);

    // With both views gone nothing handles the channel, and active() gives null rather than a
    // dangling pointer.
    newer.reset();
    EXPECT_EQ(FileDrop::active(), nullptr);
    EXPECT_TRUE(std::holds_alternative<embed::NotImplemented>(command(runnerDrop, "enter")));
}

TEST_F(FileDropTest, DroppedFilesGoToTheQueue) {
    setCollected({"/m/a.mod"});
    auto drop = std::make_unique<FileDrop>(
        bus.appMessenger(), [this](const QStringList& paths) { controller->addPaths(paths); }, new QLabel, new QLabel);
    // The dropped path /m is expanded to the collected file /m/a.mod; as the queue was empty, that
    // file is both added and started.
    command(runnerDrop, "drop", embed::ChannelList{"/m"});
    EXPECT_EQ(refsOf(controller->queue()), std::vector<std::string>{"/m/a.mod"});
    EXPECT_EQ(played(), std::vector<std::string>{"/m/a.mod"});
}

} // namespace
