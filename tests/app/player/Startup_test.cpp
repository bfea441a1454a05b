/*
 * Runs the player's start-up against a fake engine library and a message bus, then judges it by
 * the root view the host ends up with: the player on success, the error screen on failure. The
 * fixture seeds the fake's replies and records what reaches the runner's tray and icon channels.
 * start() calls startApp and turns the event loop by hand, so a test has to set its fake replies
 * and channel replies before that call. One test stands outside the fixture because it needs a
 * process in which the fake library was never loaded.
 */
#include "ControllerFixture.h"

#include "embed/WidgetViewHost.h"
#include "player/QuaverlarkApp.h"
#include "player/StartApp.h"
#include "player/StartupErrorApp.h"
#include "update/Updates.h"

#include <QLabel>
#include <QTimer>

#include <dlfcn.h>

using namespace qz::test;

namespace {

// Counts the calls start-up makes of the updater instead of reaching a feed.
class QuietUpdater : public Updater {
public:
    // The counter is held by reference, so the test's variable has to outlive the app that owns
    // the updater.
    explicit QuietUpdater(int& checks) : Updater(QUrl("https://feed.invalid/"), {}, {}, {}), checks_(checks) {}
    // Neither callback is called, so a check that has begun never finishes and the update stage
    // stays at checking.
    void check(QObject*, std::function<void(std::optional<UpdateManifest>)>, Failed) const override { ++checks_; }
    void cleanUp() const override {}

private:
    int& checks_;
};

// At namespace scope because Qt takes a plain function as message handler, which cannot capture a
// fixture. SetUp empties it so that one test's lines do not count in the next.
std::vector<QString> logged;

void keepLog(QtMsgType, const QMessageLogContext&, const QString& message) {
    logged.push_back(message);
}

// Start-up against the fake engine library, with the runner's ends of the four channels recording.
class Startup : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        // The fake library holds no playlists and an empty queue.
        fake.setText("qz_library_playlists", "[]");
        fake.setText("qz_library_playlist_entries", "[]");
        fake.setText("qz_library_search", R"({"total":0,"tracks":[]})");
        fake.setText("qz_library_facets", R"({"platforms":[],"formats":[]})");
        fake.setText("qz_library_folders", "[]");
        logged.clear();
        // Both channels write to one list, so the order of calls across them is kept. Answering
        // with success completes each call for the sender.
        for (auto* channel : {&runnerTray, &runnerIcon}) {
            channel->setMethodCallHandler(
                [this, channel](const embed::MethodCall& call, const embed::MethodResult& result) {
                    sent.push_back(channel->name() + " " + call.method);
                    result.success();
                });
        }
    }

    // The default factory returns null, which leaves the app without updates. No event loop runs
    // in a test, so the five passes deliver what start-up has posted.
    void start(const UpdaterFactory& makeUpdater = [] { return nullptr; }) {
        startApp(host, bus.appMessenger(), makeUpdater);
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
    }

    // When the error screen is up, its message is added to the test's output and the cast gives
    // null. ADD_FAILURE does not end the test, so callers assert on the pointer before using it.
    QuaverlarkApp* app() const {
        if (auto* failed = error()) {
            ADD_FAILURE() << failed->message().toStdString();
        }
        return qobject_cast<QuaverlarkApp*>(host.rootView());
    }
    StartupErrorApp* error() const { return qobject_cast<StartupErrorApp*>(host.rootView()); }

    embed::WidgetViewHost host;
    // These initialisers read the inherited bus, which is built before the members of this class.
    embed::MethodChannel runnerTray{bus.hostMessenger(), "quaverlark/tray"};
    embed::MethodChannel runnerIcon{bus.hostMessenger(), "quaverlark/icon"};
    std::vector<std::string> sent;
};

TEST(StartupWithoutEngine, ShowsTheErrorScreenAndSendsNoTrayOrIconMessage) {
    // The fake library stays loaded once any test of this program touched it; ctest runs each test
    // in a process of its own.
    if (dlopen(QZ_FAKE_CORE, RTLD_NOW | RTLD_NOLOAD) != nullptr) {
        GTEST_SKIP() << "needs a process that has not loaded an engine library";
    }
    // Has to come before startApp, which looks for the engine at this path and fails there.
    setenv("QUAVERLARK_CORE", "/nonexistent/libquaverlark.so", 1);
    embed::MessageBus bus;
    std::vector<std::string> sent;
    embed::MethodChannel tray(bus.hostMessenger(), "quaverlark/tray");
    embed::MethodChannel icon(bus.hostMessenger(), "quaverlark/icon");
    embed::MethodChannel files(bus.hostMessenger(), "quaverlark/files");
    for (auto* channel : {&tray, &icon, &files}) {
        channel->setMethodCallHandler([&sent, channel](const embed::MethodCall& call, const embed::MethodResult& r) {
            sent.push_back(channel->name() + " " + call.method);
            r.success();
        });
    }
    embed::WidgetViewHost host;
    startApp(host, bus.appMessenger());
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }

    auto* error = qobject_cast<StartupErrorApp*>(host.rootView());
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->message().contains("/nonexistent/libquaverlark.so")) << error->message().toStdString();
    const auto* text = error->findChild<QLabel*>("text");
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->text().contains("/nonexistent/libquaverlark.so"));
    // The files channel is watched here as well: with no player, nobody asks for the command
    // line's paths either.
    EXPECT_TRUE(sent.empty());
}

TEST_F(Startup, ALibraryThatCannotOpenLogsOneLineAndThePlayerStillStarts) {
    // A zero from the open call stands for a library that could not be opened.
    fake.setNumber("qz_library_open", 0);
    fake.setText("qz_library_default_database", "/home/u/.local/share/quaverlark/library.db");
    // Installed around start() alone, so only start-up's own lines are collected; null puts Qt's
    // default handler back.
    qInstallMessageHandler(keepLog);
    start();
    qInstallMessageHandler(nullptr);

    ASSERT_NE(app(), nullptr);
    // Comparing the whole list also fails on a second line, not just on a missing one.
    EXPECT_EQ(logged, std::vector<QString>{"quaverlark: impossibile aprire il database della libreria"});
    EXPECT_EQ(app()->controller().store(), nullptr);
    // Said on screen, in the interface's language, with the file that could not be opened.
    const auto texts = app()->controller().texts();
    EXPECT_EQ(app()->controller().message(), texts->libraryNotOpened("/home/u/.local/share/quaverlark/library.db"));
    EXPECT_TRUE(app()->controller().message()->contains("/home/u/.local/share/quaverlark/library.db"));
    EXPECT_TRUE(app()->controller().pollTimer()->isActive());
    EXPECT_EQ(sent, (std::vector<std::string>{"quaverlark/icon setSkin", "quaverlark/tray update"}));
}

TEST_F(Startup, AFailureAfterTheEngineExistsDestroysItBeforeTheErrorShows) {
    // The JSON breaks off in the middle, so reading the backends fails once the engine has already
    // been created.
    fake.setText("qz_engine_backends", "[{");
    start();

    ASSERT_NE(error(), nullptr);
    // One create matched by one destroy shows that the engine is neither leaked nor destroyed
    // twice; the library opened on the way is closed as well.
    EXPECT_EQ(callsNamed("qz_engine_create").size(), 1U);
    EXPECT_EQ(callsNamed("qz_engine_destroy").size(), 1U);
    EXPECT_EQ(callsNamed("qz_library_close").size(), 1U);
    EXPECT_TRUE(sent.empty());
}

TEST_F(Startup, TheCommandLinePathsAreAddedAndTheFirstPlays) {
    replies["initialFiles"] = embed::ChannelList{"/m/a.mod"};
    setCollected({"/m/a.mod"});
    start();

    ASSERT_NE(app(), nullptr);
    // The paths come back as a channel reply, so the queue may still be empty when start()
    // returns.
    ASSERT_TRUE(processUntil([&] { return !app()->controller().queue().empty(); }));
    EXPECT_EQ(played(), std::vector<std::string>{"/m/a.mod"});
    EXPECT_EQ(app()->controller().currentIndex(), 0);
}

TEST_F(Startup, ALibraryFailureAtRestoreOutlivesAnEmptyCommandLine) {
    // The queue lookup fails with this error text, which then has to turn up in the controller's
    // message.
    fake.setNumber("qz_library_queue", -1);
    fake.setError("tabella mancante");
    replies["initialFiles"] = embed::ChannelList{};
    start();

    ASSERT_NE(app(), nullptr);
    // Waits until the paths have been asked for; the passes after it let the empty reply arrive,
    // so a reply that wiped the message would be caught.
    ASSERT_TRUE(processUntil([&] {
        return std::any_of(dialogs.begin(), dialogs.end(), [](const auto& c) { return c.method == "initialFiles"; });
    }));
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(app()->controller().message().has_value());
    EXPECT_TRUE(app()->controller().message()->contains("tabella mancante"));
}

TEST_F(Startup, ASkinChangeSwapsTheSkinViewAtTheNextNotification) {
    start();
    ASSERT_NE(app(), nullptr);
    QWidget* modern = app()->skinView();
    app()->controller().refresh();
    EXPECT_EQ(app()->skinView(), modern) << "a notification without a skin change keeps the view";

    // No events are processed before the next check, so the view has to be swapped within this
    // call.
    app()->controller().setSkin(Skin::retro);
    EXPECT_NE(app()->skinView(), modern);
    EXPECT_EQ(app()->skinView()->parentWidget(), app());
    QCoreApplication::processEvents();
    // One call from start-up and one from the change. The second is counted only after the events
    // above have been processed.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "quaverlark/icon setSkin"), 2);
}

TEST_F(Startup, WithoutAnUpdaterThereIsNoUpdateTimer) {
    start();
    ASSERT_NE(app(), nullptr);
    EXPECT_EQ(app()->updates(), nullptr);
    EXPECT_EQ(app()->findChild<QTimer*>("quaverlark-update-timer"), nullptr);
}

TEST_F(Startup, WithAnUpdaterTheCheckStartsThreeSecondsAfterTheRootView) {
    int checks = 0;
    start([&checks] { return std::make_unique<QuietUpdater>(checks); });
    ASSERT_NE(app(), nullptr);
    ASSERT_NE(app()->updates(), nullptr);
    const auto* timer = app()->findChild<QTimer*>("quaverlark-update-timer");
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_TRUE(timer->isSingleShot());
    EXPECT_EQ(timer->interval(), 3000);
    // The passes in start() are over well before the interval is, so no check may have been made
    // yet.
    EXPECT_EQ(checks, 0);
    // The timer is a real one, so this waits about three seconds.
    ASSERT_TRUE(processUntil([&] { return checks == 1; }));
    EXPECT_EQ(app()->updates()->stage(), UpdateStage::checking);
}

} // namespace
