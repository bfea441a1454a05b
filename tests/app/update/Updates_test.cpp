/*
 * Checks how Updates moves from stage to stage as an updater reports back. FakeUpdater stores the
 * callbacks it receives, and a test calls them by hand, so each stage can be inspected without a
 * network or an event loop. The fixture writes stage changes, launches and the install callback
 * into one list, events, which makes their relative order testable. The last test replaces the
 * fake with a real Updater and a local server and goes through the whole path once.
 */
#include "FeedServer.h"
#include "UpdateTesting.h"

#include "support/Fixtures.h"
#include "update/LaunchInstaller.h"
#include "update/Updates.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using qz::test::manifestFor;
using qz::test::processUntil;

// An updater whose calls the test answers by hand, at the moment it chooses.
class FakeUpdater : public Updater {
public:
    // check, download and cleanUp are overridden, so the address is never contacted and the key
    // and folder can stay empty. The launcher goes to the base class, which keeps the real route
    // from a finished download to the installer.
    explicit FakeUpdater(Launcher launcher)
        : Updater(QUrl(QStringLiteral("https://example.invalid/updates/")), {}, {}, std::move(launcher)) {}

    // Returns without answering, so Updates stays in the checking stage until the test calls
    // checkDone or checkFailed. The context is ignored: nothing cancels a stored callback, and it
    // must not be called once the Updates object is gone.
    void check(QObject*, std::function<void(std::optional<UpdateManifest>)> done, Failed failed) const override {
        calls.push_back("check");
        checkDone = std::move(done);
        checkFailed = std::move(failed);
    }

    void download(QObject*, const UpdateManifest& manifest, std::function<void(double)> progress,
                  std::function<void(const QString&)> done, Failed failed) const override {
        calls.push_back("download " + manifest.version.toStdString());
        downloadProgress = std::move(progress);
        downloadDone = std::move(done);
        downloadFailed = std::move(failed);
    }

    void cleanUp() const override { calls.push_back("cleanUp"); }

    // The overridden methods are const, so whatever they record has to be mutable. A new call
    // replaces the earlier callbacks, while calls keeps growing for the whole test.
    mutable std::vector<std::string> calls;
    mutable std::function<void(std::optional<UpdateManifest>)> checkDone;
    mutable Failed checkFailed;
    mutable std::function<void(double)> downloadProgress;
    mutable std::function<void(const QString&)> downloadDone;
    mutable Failed downloadFailed;
};

const char* stageName(UpdateStage stage) {
    // There is no default case, so a compiler can warn when a stage is added and not named here.
    switch (stage) {
    case UpdateStage::idle:
        return "idle";
    case UpdateStage::checking:
        return "checking";
    case UpdateStage::available:
        return "available";
    case UpdateStage::upToDate:
        return "upToDate";
    case UpdateStage::downloading:
        return "downloading";
    case UpdateStage::installing:
        return "installing";
    case UpdateStage::failed:
        return "failed";
    }
    return "?";
}

class UpdatesTest : public ::testing::Test {
protected:
    UpdatesTest() {
        // The real launchInstaller builds the arguments and only the process start is replaced.
        // launchFails is read when the launch happens, so a test can set it after construction.
        auto updater = std::make_unique<FakeUpdater>([this](const QString& installer) {
            launchInstaller(installer, [this](const QString& program, const QStringList& arguments) {
                if (launchFails) {
                    throw UpdateException(UpdateProblem::cannotLaunch, QStringLiteral("Permission denied"));
                }
                events.push_back("launch " + program.toStdString() + " " +
                                 arguments.join(QLatin1Char('|')).toStdString());
            });
        });
        // Taken before the move, because Updates owns the updater afterwards. The pointer is valid
        // as long as updates is.
        fake = updater.get();
        updates = std::make_unique<Updates>(std::move(updater), [this] { events.push_back("installed"); });
        // The slot asks for the stage at the moment of the signal, so stage() must already return
        // the new value when changed is emitted.
        QObject::connect(updates.get(), &Updates::changed,
                         [this] { events.push_back(std::string("changed ") + stageName(updates->stage())); });
    }

    // A check by hand that finds build 5, so there is something to install.
    void findUpdate() {
        updates->check(true);
        fake->checkDone(manifestFor("installer"));
        // Clears the events of the check, so tests start counting at their own step. The entry
        // "check" in fake->calls remains.
        events.clear();
    }

    bool launchFails = false;
    std::vector<std::string> events;
    FakeUpdater* fake = nullptr;
    // Declared last and so destroyed first, while events, which its callbacks write to, still
    // exists.
    std::unique_ptr<Updates> updates;
};

using Events = std::vector<std::string>;

TEST_F(UpdatesTest, ASilentCheckLeavesNoTraceUnlessItFindsSomething) {
    updates->check();
    EXPECT_EQ(updates->stage(), UpdateStage::checking);
    // A silent check that fails goes back to idle and keeps no problem, so being offline at
    // startup shows nothing to the user.
    fake->checkFailed(UpdateException(UpdateProblem::offline));
    EXPECT_EQ(events, (Events{"changed checking", "changed idle"}));
    EXPECT_FALSE(updates->problem());
    EXPECT_FALSE(updates->manifest());
    EXPECT_FALSE(updates->announced());

    updates->check();
    fake->checkDone(std::nullopt);
    EXPECT_EQ(updates->stage(), UpdateStage::idle);

    updates->check();
    fake->checkDone(manifestFor("installer"));
    EXPECT_EQ(updates->stage(), UpdateStage::available);
    ASSERT_TRUE(updates->manifest());
    EXPECT_EQ(updates->manifest()->build, 5);
    // Finding an update silently does not count as announced; that takes markAnnounced() or a
    // check by hand.
    EXPECT_FALSE(updates->announced());

    // A later failure keeps what was found.
    updates->check();
    fake->checkFailed(UpdateException(UpdateProblem::timeout));
    EXPECT_EQ(updates->stage(), UpdateStage::idle);
    EXPECT_TRUE(updates->manifest());

    events.clear();
    updates->markAnnounced();
    EXPECT_TRUE(updates->announced());
    // Marking changes the flag without emitting changed.
    EXPECT_TRUE(events.empty());
}

TEST_F(UpdatesTest, ACheckByHandIsAnnouncedAndShowsItsOutcome) {
    updates->check(true);
    fake->checkDone(std::nullopt);
    EXPECT_EQ(updates->stage(), UpdateStage::upToDate);
    EXPECT_FALSE(updates->manifest());
    // The same empty answer led to idle after a silent check. Asked for by hand, it gives
    // upToDate, and a failure gives failed with its problem.
    EXPECT_TRUE(updates->announced());

    updates->check(true);
    fake->checkFailed(UpdateException(UpdateProblem::httpStatus, QStringLiteral("503")));
    EXPECT_EQ(updates->stage(), UpdateStage::failed);
    ASSERT_TRUE(updates->problem());
    EXPECT_EQ(updates->problem()->text(), QStringLiteral("httpStatus: 503"));

    updates->check(true);
    // The old problem disappears when the new check starts, before any answer is there.
    EXPECT_FALSE(updates->problem());
    fake->checkDone(manifestFor("installer"));
    EXPECT_EQ(updates->stage(), UpdateStage::available);
    EXPECT_TRUE(updates->manifest());
    EXPECT_EQ(events, (Events{"changed checking", "changed upToDate", "changed checking", "changed failed",
                              "changed checking", "changed available"}));
}

TEST_F(UpdatesTest, NothingStartsWhileBusy) {
    updates->install();
    EXPECT_TRUE(events.empty()) << "installed without a manifest";

    updates->check();
    // While the first check is pending, a second one and an install are dropped and not queued, so
    // the fake sees a single call.
    updates->check(true);
    updates->install();
    EXPECT_EQ(fake->calls, (std::vector<std::string>{"check"}));

    fake->checkDone(manifestFor("installer"));
    updates->install();
    events.clear();
    updates->check(true);
    updates->install();
    // During the download the same holds: no further call and no changed signal.
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(fake->calls, (std::vector<std::string>{"check", "download 0.1.4"}));
    EXPECT_EQ(updates->stage(), UpdateStage::downloading);
}

TEST_F(UpdatesTest, ProgressIsToldOncePerWholePercent) {
    findUpdate();
    updates->install();
    // Whole percentages are 0, 0, 1 and 1, so only 0.011 is told. The first event comes from
    // install() itself. progress() then stays at 0.011, the last value told, and does not follow
    // to 0.019.
    for (double fraction : {0.004, 0.009, 0.011, 0.019}) {
        fake->downloadProgress(fraction);
    }
    EXPECT_EQ(events, (Events{"changed downloading", "changed downloading"}));
    EXPECT_DOUBLE_EQ(updates->progress(), 0.011);

    // A download in thousandths from there on: one notification for each of the percentages 2 to 100.
    std::vector<double> told;
    QObject::connect(updates.get(), &Updates::changed, [&] { told.push_back(updates->progress()); });
    // The steps run from 0.020 to 1.000, and percentage 1 was told above, which leaves 2 to 100,
    // or 99 signals.
    for (int count = 20; count <= 1000; ++count) {
        fake->downloadProgress(count / 1000.0);
    }
    ASSERT_EQ(told.size(), 99u);
    for (std::size_t i = 0; i < told.size(); ++i) {
        // Truncates after multiplying, as the percentages must be formed for this to hold. In
        // floating point 0.29 * 100 is slightly below 29 and truncates to 28, so percentage 29 is
        // told at 0.291 and not at 0.290.
        EXPECT_EQ(static_cast<int>(told[i] * 100), static_cast<int>(i) + 2) << told[i];
    }
    EXPECT_DOUBLE_EQ(updates->progress(), 1.0);
}

TEST_F(UpdatesTest, AFailedDownloadKeepsTheUpdateForAnotherTry) {
    findUpdate();
    updates->install();
    fake->downloadProgress(0.5);
    fake->downloadFailed(UpdateException(UpdateProblem::mismatch));
    EXPECT_EQ(updates->stage(), UpdateStage::failed);
    EXPECT_EQ(updates->problem()->problem(), UpdateProblem::mismatch);
    EXPECT_TRUE(updates->manifest());

    // The manifest survived the failure, so installing again needs no new check. The second try
    // starts from zero, without the 0.5 of the first and without its problem.
    updates->install();
    EXPECT_EQ(updates->stage(), UpdateStage::downloading);
    EXPECT_EQ(updates->progress(), 0.0);
    EXPECT_FALSE(updates->problem());
    EXPECT_EQ(fake->calls.back(), "download 0.1.4");
}

TEST_F(UpdatesTest, StartsTheInstallerThenRunsTheInstallCallback) {
    findUpdate();
    updates->install();
    fake->downloadDone(QStringLiteral("/cache/quaverlark-update/setup.run"));
    const std::string pid = std::to_string(QCoreApplication::applicationPid());
    // The order matters: the stage is installing before the process starts, and the callback runs
    // after the launch has returned. The log lies beside the downloaded file, whose path came from
    // downloadDone.
    EXPECT_EQ(events, (Events{"changed downloading", "changed installing",
                              "launch /cache/quaverlark-update/setup.run "
                              "--silent|--log=/cache/quaverlark-update/installazione.log|--wait-pid=" +
                                  pid,
                              "installed"}));
}

TEST_F(UpdatesTest, AnInstallerThatCannotStartIsAFailure) {
    launchFails = true;
    findUpdate();
    updates->install();
    fake->downloadDone(QStringLiteral("/cache/quaverlark-update/setup.run"));
    // The exception from the launcher is caught and becomes the failed stage. "installed" is
    // missing from the list, so the callback does not run when nothing was started, and the
    // manifest stays for another try.
    EXPECT_EQ(events, (Events{"changed downloading", "changed installing", "changed failed"}));
    EXPECT_EQ(updates->problem()->problem(), UpdateProblem::cannotLaunch);
    EXPECT_TRUE(updates->manifest());
}

TEST_F(UpdatesTest, StartCleansUpThenChecksSilently) {
    updates->start();
    // Leftovers are removed before the check is sent, so the clean-up cannot hit a file from a
    // download that follows.
    EXPECT_EQ(fake->calls, (std::vector<std::string>{"cleanUp", "check"}));
    fake->checkFailed(UpdateException(UpdateProblem::offline));
    EXPECT_EQ(updates->stage(), UpdateStage::idle);
    EXPECT_FALSE(updates->announced());
}

TEST(UpdatesFromTheFeed, FindsDownloadsAndStartsTheInstaller) {
    const qz::test::TempDir temp;
    const std::filesystem::path folder = temp.path() / "quaverlark-update";
    std::filesystem::create_directory(folder);
    // Mode 0700 is needed because the updater refuses to save into a folder that others can read.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    std::ofstream(folder / "old.run") << "old installer";

    const qz::test::FeedKey key;
    FeedServer server;
    const QByteArray installer(200000, 'z');
    // Signed here, because the real check verifies the signature against the key given to the
    // updater below.
    const UpdateManifest manifest = key.signedManifest(manifestFor(installer));
    server.serve(QStringLiteral("/updates/linux.json"),
                 FeedServer::ok(QByteArray::fromStdString(manifest.toJson().dump())));
    server.serve(QStringLiteral("/updates/setup.run"), FeedServer::ok(installer, "application/octet-stream"));

    QString program;
    QStringList arguments;
    bool installed = false;
    const QString folderPath = QFile::decodeName(folder.c_str());
    // The callbacks write to program, arguments and installed by reference. All three are declared
    // earlier and so outlive this object.
    Updates updates(std::make_unique<Updater>(server.url(QStringLiteral("/updates/")), key.publicKey(), folderPath,
                                              [&](const QString& file) {
                                                  launchInstaller(file, [&](const QString& p, const QStringList& a) {
                                                      program = p;
                                                      arguments = a;
                                                  });
                                              }),
                    [&] { installed = true; });

    updates.start();
    // No event loop has run yet, so the old file must be gone by the time start() returns.
    EXPECT_FALSE(std::filesystem::exists(folder / "old.run"));
    ASSERT_TRUE(processUntil([&] { return !updates.busy(); }));
    ASSERT_EQ(updates.stage(), UpdateStage::available);
    EXPECT_EQ(*updates.manifest(), manifest);

    updates.install();
    // Also stops on a failure, so a broken download is reported at once and not after the full
    // wait.
    ASSERT_TRUE(processUntil([&] { return installed || updates.stage() == UpdateStage::failed; }));
    ASSERT_TRUE(installed) << updates.problem()->what();
    EXPECT_EQ(program, folderPath + QStringLiteral("/setup.run"));
    // value(1) gives an empty string if the list is too short, so a missing argument fails the
    // comparison without an invalid access.
    EXPECT_EQ(arguments.value(1), QStringLiteral("--log=") + folderPath + QStringLiteral("/installazione.log"));
    // The stage remains installing after the callback, as nothing returns it to idle.
    EXPECT_EQ(updates.stage(), UpdateStage::installing);
    EXPECT_DOUBLE_EQ(updates.progress(), 1.0);
}

} // namespace
