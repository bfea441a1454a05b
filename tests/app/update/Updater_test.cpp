/*
 * Runs the updater against a local feed server and a temporary download folder, and checks what it
 * reports, what it writes and what it refuses. The fixture turns the asynchronous check and
 * download into plain calls: each starts the request, runs the event loop until one of the
 * callbacks arrives, and returns an Outcome. A test first tells the server what to answer at a
 * path under /feed/, then calls the helper and inspects the result, the folder and the recorded
 * requests. The last tests cover launching, settings and error texts, which need no feed.
 */
#include "FeedServer.h"
#include "UpdateTesting.h"

#include "support/Fixtures.h"
#include "update/LaunchInstaller.h"
#include "update/Updater.h"

#include <QCoreApplication>
#include <QFile>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qz::test::FeedKey;
using qz::test::manifestFor;
using qz::test::processUntil;

using namespace std::chrono_literals;

// Long enough for any answer on the loopback interface, short enough to wait for in a test.
UpdateRequest::Limits shortLimits() {
    // Tests with a silent or stalled server wait until a limit runs out, so each of those costs
    // about half a second.
    UpdateRequest::Limits limits;
    limits.head = 500ms;
    limits.body = 500ms;
    return limits;
}

// Holds what one request delivered. Both members start empty, so done() turns true with the first
// callback, whichever it is. A value may itself be an empty optional: a check that succeeds
// without finding an update still counts as done.
template <typename T> struct Outcome {
    std::optional<T> value;
    std::optional<UpdateException> failure;
    bool done() const { return value.has_value() || failure.has_value(); }
};

QString qs(const fs::path& path) {
    return QFile::decodeName(path.c_str());
}

// Uses lstat so that a symbolic link is reported as itself and not as its target. The mask keeps
// the permission bits with setuid, setgid and sticky, and removes the file type, so a private
// folder gives exactly 0700.
unsigned mode(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// The names are sorted because directory_iterator promises no order. It throws when the folder
// does not exist, so a caller that expects an empty list also proves that the folder is there.
std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path) << text;
}

std::string readText(const fs::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Nothing here creates the download folder; its path merely lies below the temporary one. Tests
// can therefore tell whether the updater made it, and those that need it beforehand create it
// themselves.
class UpdaterTest : public ::testing::Test {
protected:
    // The launcher stays empty because the tests using this helper never start an installer
    // through the updater. The helper returns a new object each time, so one test can ask for
    // different limits.
    Updater updater(UpdateRequest::Limits limits = {}, const QString& platform = QStringLiteral("linux")) const {
        return Updater(server.url(QStringLiteral("/feed/")), key.publicKey(), qs(folder), {}, platform, limits);
    }

    // The callbacks write into a local variable by reference, so the function must not return
    // before one of them has run. It also checks that check() reports from the event loop and
    // never from inside the call, since a caller may not be ready for an answer yet.
    Outcome<std::optional<UpdateManifest>> check(const Updater& feed) {
        QObject context;
        Outcome<std::optional<UpdateManifest>> outcome;
        feed.check(
            &context, [&](std::optional<UpdateManifest> found) { outcome.value = std::move(found); },
            [&](const UpdateException& failure) { outcome.failure = failure; });
        EXPECT_FALSE(outcome.done()) << "the outcome came inside the call";
        EXPECT_TRUE(processUntil([&] { return outcome.done(); }));
        return outcome;
    }

    // Works like check() above. The fractions are collected only when the caller passes a vector;
    // a null pointer ignores them.
    Outcome<QString> download(const Updater& feed, const UpdateManifest& manifest,
                              std::vector<double>* fractions = nullptr) {
        QObject context;
        Outcome<QString> outcome;
        feed.download(
            &context, manifest,
            [&](double fraction) {
                if (fractions != nullptr) {
                    fractions->push_back(fraction);
                }
            },
            [&](const QString& path) { outcome.value = path; },
            [&](const UpdateException& failure) { outcome.failure = failure; });
        EXPECT_FALSE(outcome.done()) << "the outcome came inside the call";
        EXPECT_TRUE(processUntil([&] { return outcome.done(); }));
        return outcome;
    }

    // Must stay above folder: members are initialised in the order of declaration, and folder is
    // built from temp.path().
    qz::test::TempDir temp;
    fs::path folder = temp.path() / "cache" / "quaverlark-update";
    FeedKey key;
    FeedServer server;
};

TEST_F(UpdaterTest, ChecksTheSignedManifestOfThisPlatform) {
    const UpdateManifest newer = key.signedManifest(manifestFor("installer"));
    UpdateManifest same = manifestFor("installer");
    // Build 5 has to be newer than the running program and build 4 must not be, so the table below
    // depends on the build number the updater compares with. When that number moves, manifestFor
    // and this line must move too.
    same.build = 4;
    UpdateManifest otherPlatform = manifestFor("installer");
    otherPlatform.platform = QStringLiteral("macos");

    // A row with a problem expects a failure with that problem and detail. Otherwise build tells
    // whether a manifest is expected: a number means yes, nullopt means the check succeeds and
    // finds no update. The number itself is not compared, because the whole manifest is.
    struct Case {
        const char* what;
        FeedServer::Response response;
        std::optional<std::int64_t> build;
        std::optional<UpdateProblem> problem;
        QString detail = {};
    };
    auto body = [](const UpdateManifest& manifest) { return QByteArray::fromStdString(manifest.toJson().dump()); };
    const std::vector<Case> cases = {
        {"newer build", FeedServer::ok(body(newer)), 5, {}},
        {"same build", FeedServer::ok(body(key.signedManifest(same))), std::nullopt, {}},
        {"other platform, validly signed",
         FeedServer::ok(body(key.signedManifest(otherPlatform))),
         {},
         UpdateProblem::badSignature},
        {"signed by another key",
         FeedServer::ok(body(FeedKey().signedManifest(newer))),
         {},
         UpdateProblem::badSignature},
        {"not found", FeedServer::status(404, "gone"), {}, UpdateProblem::httpStatus, QStringLiteral("404")},
        {"unavailable", FeedServer::status(503, "busy"), {}, UpdateProblem::httpStatus, QStringLiteral("503")},
        {"HTML page",
         FeedServer::ok("<!DOCTYPE html><html><body>Welcome</body></html>", "text/html"),
         {},
         UpdateProblem::badManifest},
        {"not UTF-8", FeedServer::ok("{\"platform\": \"linux\xff\"}"), {}, UpdateProblem::badManifest},
        {"JSON array", FeedServer::ok("[1, 2]"), {}, UpdateProblem::badManifest},
        {"key missing", FeedServer::ok("{\"platform\": \"linux\"}"), {}, UpdateProblem::badManifest},
        {"redirected", FeedServer::redirect("/feed/moved.json"), 5, {}},
    };
    // The target of the last row's redirect. It stays served during the whole loop but only that
    // row leads to it.
    server.serve(QStringLiteral("/feed/moved.json"), FeedServer::ok(body(newer)));
    for (const Case& c : cases) {
        server.serve(QStringLiteral("/feed/linux.json"), c.response);
        const auto outcome = check(updater());
        if (c.problem) {
            // ASSERT stops the test here, because the next lines dereference the optional.
            ASSERT_TRUE(outcome.failure) << c.what;
            EXPECT_EQ(outcome.failure->problem(), *c.problem) << c.what << ": " << outcome.failure->what();
            EXPECT_EQ(outcome.failure->detail(), c.detail) << c.what;
        } else {
            // The text after the assertion is evaluated only if it fails, and then the failure is
            // the member that is set. On success nothing touches the empty optional.
            ASSERT_TRUE(outcome.value) << c.what << ": " << outcome.failure->what();
            EXPECT_EQ(outcome.value->has_value(), c.build.has_value()) << c.what;
            if (c.build && outcome.value->has_value()) {
                // The first star takes the value out of the Outcome, the second the manifest out
                // of the inner optional. The redirected row must give the same manifest as the
                // direct one.
                EXPECT_EQ(**outcome.value, newer) << c.what;
            }
        }
    }
    // One request for each row shows that no failure, not even a 503, is tried again. The redirect
    // counts once as well, since its second request goes to moved.json.
    EXPECT_EQ(server.requests().count(QStringLiteral("/feed/linux.json")), static_cast<qsizetype>(cases.size()));
}

TEST_F(UpdaterTest, TellsAClosedPortFromAStalledServer) {
    // Listening briefly lets the system pick a free port. Once closed, nobody answers there and
    // the connection is refused at once, which must read as offline and not as a timeout. The
    // number has to be read before close().
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    const Updater offline(QUrl(QStringLiteral("http://127.0.0.1:%1/feed/").arg(port)), key.publicKey(), qs(folder), {});
    const auto refused = check(offline);
    ASSERT_TRUE(refused.failure);
    EXPECT_EQ(refused.failure->problem(), UpdateProblem::offline);
    EXPECT_EQ(refused.failure->text(), QStringLiteral("offline"));

    // A server that accepts the request but sends nothing must end in a timeout, and so must one
    // that stops in the middle of the body, tested next.
    server.serve(QStringLiteral("/feed/linux.json"), FeedServer::silence());
    const auto noHead = check(updater(shortLimits()));
    ASSERT_TRUE(noHead.failure);
    EXPECT_EQ(noHead.failure->problem(), UpdateProblem::timeout);

    const QByteArray manifest = QByteArray::fromStdString(key.signedManifest(manifestFor("x")).toJson().dump());
    server.serve(QStringLiteral("/feed/linux.json"), FeedServer::stalled(manifest, 10));
    const auto halfBody = check(updater(shortLimits()));
    ASSERT_TRUE(halfBody.failure);
    EXPECT_EQ(halfBody.failure->problem(), UpdateProblem::timeout);
}

TEST_F(UpdaterTest, DropsTheRequestWithItsContext) {
    server.serve(QStringLiteral("/feed/linux.json"), FeedServer::silence());
    bool called = false;
    {
        QObject context;
        // The updater is a temporary that is gone at the end of this statement, before the request
        // has reached the server. A request in flight must therefore not depend on the object that
        // started it, only on the context.
        updater(shortLimits())
            .check(
                &context, [&](std::optional<UpdateManifest>) { called = true; },
                [&](const UpdateException&) { called = true; });
        // Waits for the server to see the request, so that the context dies while an answer is
        // pending and not before anything was sent.
        ASSERT_TRUE(processUntil([&] { return !server.requests().isEmpty(); }));
    }
    QElapsedTimer clock;
    clock.start();
    processUntil([&] { return called || clock.elapsed() > 400; });
    EXPECT_FALSE(called);
}

TEST_F(UpdaterTest, DownloadsTheCheckedInstallerBesideTheManifest) {
    // The different last bytes make a file that was cut short or put together in the wrong order
    // differ from the original.
    const QByteArray installer = QByteArray(300000, 'q') + "end";
    const QString name = QStringLiteral("Quaverlark Setup 0.1.4.run");
    server.serve(QStringLiteral("/feed/") + name, FeedServer::ok(installer, "application/octet-stream"));
    std::vector<double> fractions;
    const auto outcome = download(updater(), key.signedManifest(manifestFor(installer, name)), &fractions);
    ASSERT_TRUE(outcome.value) << outcome.failure->what();
    const fs::path saved = folder / name.toStdString();
    EXPECT_EQ(*outcome.value, qs(saved));
    EXPECT_EQ(QByteArray::fromStdString(readText(saved)), installer);
    // The installer is executable for its owner and closed to everyone else. The folder has the
    // same mode, and here the download created it, since nothing else in this test did.
    EXPECT_EQ(mode(saved), 0700u);
    EXPECT_EQ(mode(folder), 0700u);
    ASSERT_FALSE(fractions.empty());
    // Equal neighbours are allowed, steps backwards are not. The last fraction must be exactly
    // 1.0, so a listener sees the end.
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_EQ(fractions.back(), 1.0);
}

TEST_F(UpdaterTest, FetchesANameWithAddressSignsAsItIs) {
    const QByteArray installer(4000, 'n');
    // Each of these signs means something in a URL: pasted in unescaped, the number sign would
    // start a fragment, the question mark a query, and %41 would be decoded to the letter A. The
    // file must be requested and saved under the literal name.
    const QString name = QStringLiteral("Setup #2?beta%41.run");
    server.serve(QStringLiteral("/feed/") + name, FeedServer::ok(installer));
    const auto outcome = download(updater(), key.signedManifest(manifestFor(installer, name)));
    ASSERT_TRUE(outcome.value) << outcome.failure->what();
    EXPECT_EQ(QByteArray::fromStdString(readText(folder / name.toStdString())), installer);
}

TEST_F(UpdaterTest, AFailedDownloadLeavesNoFile) {
    const QByteArray installer(5000, 'i');
    // Keeps the length at 5000 bytes and changes a single one, so the size check passes and only
    // the digest can tell the difference.
    QByteArray other = installer;
    other[2500] = 'x';
    UpdateManifest capitals = manifestFor(installer);
    // The digest is compared as lowercase hexadecimal text, so the same value in capitals is
    // refused.
    capitals.sha256 = capitals.sha256.toUpper();

    struct Case {
        const char* what;
        FeedServer::Response response;
        UpdateManifest manifest;
        UpdateProblem problem;
    };
    // The manifest promises 5000 bytes. With 5001 the download is tooBig, whereas 4000 stay below
    // that bound and fail as a mismatch. These manifests carry no signature and still get past
    // that point: download leaves the signature to check.
    const std::vector<Case> cases = {
        {"one byte more", FeedServer::ok(installer + "!"), manifestFor(installer), UpdateProblem::tooBig},
        {"other content", FeedServer::ok(other), manifestFor(installer), UpdateProblem::mismatch},
        {"shorter", FeedServer::ok(installer.left(4000)), manifestFor(installer), UpdateProblem::mismatch},
        {"digest in capitals", FeedServer::ok(installer), capitals, UpdateProblem::mismatch},
        {"stalled", FeedServer::stalled(installer, 2000), manifestFor(installer), UpdateProblem::timeout},
        {"not found", FeedServer::status(404), manifestFor(installer), UpdateProblem::httpStatus},
    };
    for (const Case& c : cases) {
        server.serve(QStringLiteral("/feed/setup.run"), c.response);
        const auto outcome = download(updater(shortLimits()), c.manifest);
        ASSERT_TRUE(outcome.failure) << c.what;
        EXPECT_EQ(outcome.failure->problem(), c.problem) << c.what << ": " << outcome.failure->what();
        // The folder itself remains, but neither the installer nor a partial file under another
        // name may be left in it.
        EXPECT_TRUE(entries(folder).empty()) << c.what;
    }
}

TEST_F(UpdaterTest, RefusesNamesThatLeaveTheFolderBeforeTouchingTheDisk) {
    // Backslashes and a drive prefix are refused on Linux too, where they would be ordinary
    // characters in a file name. The empty name and names with a leading dot are refused as well.
    for (const char* name : {"", ".hidden", "../escape.run", "sub/setup.run", "..\\escape.run", "C:setup.run"}) {
        const auto outcome = download(updater(), manifestFor("installer", QString::fromUtf8(name)));
        ASSERT_TRUE(outcome.failure) << name;
        EXPECT_EQ(outcome.failure->problem(), UpdateProblem::badFileName) << name;
    }
    // Neither the folder nor its parent was created and no request went out, so the name is
    // checked before both.
    EXPECT_FALSE(fs::exists(temp.path() / "cache"));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(UpdaterTest, WritesOnlyIntoAPrivateFolderAndNeverThroughALink) {
    const QByteArray installer = "installer";
    server.serve(QStringLiteral("/feed/setup.run"), FeedServer::ok(installer));
    const fs::path outside = temp.path() / "outside";
    writeText(outside, "precious");

    fs::create_directories(folder);
    // First case: the target file already exists as a link. Opening it for writing in the usual
    // way would follow the link and overwrite the file outside.
    fs::create_symlink(outside, folder / "setup.run");
    auto outcome = download(updater(), manifestFor(installer));
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(outcome.failure->problem(), UpdateProblem::cannotSave);
    EXPECT_EQ(readText(outside), "precious");
    // remove_all deletes the link itself, so the file outside survives and the next case starts
    // without a folder.
    fs::remove_all(folder);

    fs::create_directories(folder);
    // Second case: mode 0755, where others can read but not write, is already too open. It is set
    // explicitly because create_directories leaves the result to the umask.
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    outcome = download(updater(), manifestFor(installer));
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(outcome.failure->problem(), UpdateProblem::cannotSave);
    EXPECT_FALSE(outcome.failure->detail().isEmpty());
    fs::remove_all(folder);

    const fs::path elsewhere = temp.path() / "elsewhere";
    fs::create_directory(elsewhere);
    // Third case: the target gets mode 0700, so its permissions give no reason to refuse and only
    // the link does.
    fs::permissions(elsewhere, fs::perms::owner_all);
    fs::create_directory_symlink(elsewhere, folder);
    outcome = download(updater(), manifestFor(installer));
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(outcome.failure->problem(), UpdateProblem::cannotSave);
    EXPECT_TRUE(entries(elsewhere).empty());
    // The installer was on offer all along, so in all three cases the refusal came before the
    // request.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(UpdaterTest, CleanUpKeepsOnlyTheLogs) {
    const fs::path outside = temp.path() / "outside";
    fs::create_directories(outside);
    writeText(outside / "keep.txt", "mine");
    fs::create_directories(folder / "old" / "deeper");
    writeText(folder / "installazione.log", "log");
    writeText(folder / "setup.run", "old installer");
    writeText(folder / "partial.run", "half");
    writeText(folder / "old" / "deeper" / "file", "x");
    // Differs from a log in its capitals and has to go, so the comparison respects case.
    writeText(folder / "SHOUT.LOG", "case matters");
    // The link must be removed without descending into it, or keep.txt outside would be lost.
    fs::create_directory_symlink(outside, folder / "link");
    fs::permissions(folder, fs::perms::owner_all);

    updater().cleanUp();
    EXPECT_EQ(entries(folder), std::vector<std::string>{"installazione.log"});
    EXPECT_EQ(readText(outside / "keep.txt"), "mine");

    // A folder that is not there, or is a link to someone else's files, is left alone.
    fs::remove_all(folder);
    updater().cleanUp();
    EXPECT_FALSE(fs::exists(folder));
    // With mode 0700 on the target, the link is the one thing left that can stop the clean-up.
    fs::permissions(outside, fs::perms::owner_all);
    fs::create_directory_symlink(outside, folder);
    updater().cleanUp();
    EXPECT_EQ(readText(outside / "keep.txt"), "mine");
}

TEST_F(UpdaterTest, LaunchesTheInstallerWithItsArgumentsInOrder) {
    QString program;
    QStringList arguments;
    const QString installer = qs(folder / "setup.run");
    // The second argument replaces the real process start. The installer need not exist: only its
    // path is used, and the log path is derived from the folder that contains it.
    launchInstaller(installer, [&](const QString& p, const QStringList& a) {
        program = p;
        arguments = a;
    });
    EXPECT_EQ(program, installer);
    EXPECT_EQ(arguments,
              (QStringList{QStringLiteral("--silent"), QStringLiteral("--log=") + qs(folder / "installazione.log"),
                           QStringLiteral("--wait-pid=") + QString::number(QCoreApplication::applicationPid())}));
}

TEST_F(UpdaterTest, StartsAProgramDirectlyWithoutAShell) {
    const fs::path script = temp.path() / "installer";
    const fs::path record = temp.path() / "arguments";
    // Writes one argument per line to a temporary name and renames it at the end. The rename is
    // atomic, so the wait below cannot see a half-written record.
    writeText(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record.string() +
                          ".tmp'\nmv '" + record.string() + ".tmp' '" + record.string() + "'\n");
    fs::permissions(script, fs::perms::owner_all);
    // A shell would split the first argument, expand and run parts of the second, and replace the
    // star with file names. Passed directly, each arrives unchanged as one argument.
    startProcess(qs(script), {QStringLiteral("two words"), QStringLiteral("$HOME;echo hi"), QStringLiteral("*")});
    ASSERT_TRUE(processUntil([&] { return fs::exists(record); }));
    EXPECT_EQ(readText(record), "two words\n$HOME;echo hi\n*\n");

    const fs::path notExecutable = temp.path() / "plain";
    // A file made by ofstream has no executable bit, so the start has to fail, and to do so by
    // throwing from the call itself.
    writeText(notExecutable, "#!/bin/sh\n");
    try {
        startProcess(qs(notExecutable), {});
        ADD_FAILURE() << "a file without the executable bit was started";
    } catch (const UpdateException& e) {
        EXPECT_EQ(e.problem(), UpdateProblem::cannotLaunch);
        EXPECT_FALSE(e.detail().isEmpty());
    }
}

TEST(UpdaterSettings, NoUpdaterWithoutAddressAndKey) {
    const QString address = QStringLiteral("https://example.org/projects/quaverlark/updates/");
    // A real key is needed, so that the empty address is the sole reason for the first null
    // result.
    const QString publicKey = FeedKey().publicKey();
    EXPECT_EQ(Updater::fromSettings(QString(), publicKey), nullptr);
    EXPECT_EQ(Updater::fromSettings(address, QString()), nullptr);
    const auto updater = Updater::fromSettings(address, publicKey);
    ASSERT_NE(updater, nullptr);
    EXPECT_EQ(updater->platform(), QStringLiteral("linux"));
    // The manifest is named after the platform and appended to the address, which here ends in a
    // slash.
    EXPECT_EQ(updater->manifestUrl(), QUrl(address + QStringLiteral("linux.json")));
    EXPECT_EQ(updater->folder(), Updater::downloadFolder());
}

TEST(UpdaterSettings, DownloadFolderFollowsTheCacheConvention) {
    const QByteArray home = qgetenv("HOME");
    const QByteArray cache = qgetenv("XDG_CACHE_HOME");
    qputenv("HOME", "/home/listener");
    qputenv("XDG_CACHE_HOME", "/var/cache/listener");
    // An absolute XDG_CACHE_HOME wins. A relative one is ignored as if it were unset, and the
    // folder falls back to .cache below HOME. These are EXPECT checks so that a mismatch still
    // reaches the lines that restore the environment.
    EXPECT_EQ(Updater::downloadFolder(), QStringLiteral("/var/cache/listener/quaverlark-update"));
    qputenv("XDG_CACHE_HOME", "relative/cache");
    EXPECT_EQ(Updater::downloadFolder(), QStringLiteral("/home/listener/.cache/quaverlark-update"));
    qunsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(Updater::downloadFolder(), QStringLiteral("/home/listener/.cache/quaverlark-update"));
    qputenv("HOME", home);
    // A null array means the variable was not set, unlike an empty one, so it stays unset in that
    // case.
    if (!cache.isNull()) {
        qputenv("XDG_CACHE_HOME", cache);
    }
}

TEST(UpdateExceptionText, NamesTheProblemAndItsDetail) {
    // what() joins name and detail with a colon and a space; without a detail the name stands
    // alone. text() gives the same as a QString and must keep accented letters.
    EXPECT_STREQ(UpdateException(UpdateProblem::httpStatus, QStringLiteral("404")).what(), "httpStatus: 404");
    EXPECT_STREQ(UpdateException(UpdateProblem::offline).what(), "offline");
    EXPECT_EQ(UpdateException(UpdateProblem::cannotSave, QStringLiteral("è pieno")).text(),
              QStringLiteral("cannotSave: è pieno"));
}

} // namespace
