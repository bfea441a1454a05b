// The engine and library bindings on the real engine library of this build, on the null audio
// device and with a library database in a folder of the test's own.
#include "support/Fixtures.h"
#include "support/QtApp.h"

#include "core/FfiLibraryStore.h"
#include "core/FfiPlayerCore.h"
#include "l10n/CoreText.h"
#include "l10n/LocaleChoice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace qz::test;

namespace {

// Relative to the folder that fixture() resolves against.
const std::string alarm = "sound-theme-freedesktop/usr/share/sounds/freedesktop/stereo/alarm-clock-elapsed.oga";

class RealCore : public ::testing::Test {
protected:
    // Both variables have to be set before the first open(), which finds the engine through one
    // and places the database under the other. Each test gets a fixture object of its own, and
    // with it an empty data folder.
    void SetUp() override {
        setenv("QUAVERLARK_CORE", QZ_BIN_DIR "/libquaverlark.so", 1);
        setenv("APPDATA", data.path().c_str(), 1);
    }

    TempDir data;
};

TEST_F(RealCore, PlaysARealFileAndReadsItsStatusScopeAndDetails) {
    const std::unique_ptr<FfiPlayerCore> core = FfiPlayerCore::open();
    const QString file = QString::fromStdString(fixture(alarm).string());
    core->play(file);

    // Read straight after play() with no wait: the file's details have to be known by the time
    // that call returns.
    const TrackDetails details = core->details();
    EXPECT_EQ(details.file, "alarm-clock-elapsed.oga");
    EXPECT_EQ(details.backend, "miniaudio");
    EXPECT_FALSE(details.formatLabel().isEmpty());
    EXPECT_EQ(details.subsongCount, 1);
    ASSERT_TRUE(details.duration.has_value());
    EXPECT_GT(*details.duration, 1.0);

    // The position moves on at the pace of real playback, so this waits until some sound has gone
    // through before the state and the scope are read.
    ASSERT_TRUE(processUntil([&] { return core->status().position > 0.05; }));
    const CoreStatus status = core->status();
    EXPECT_EQ(status.state, PlaybackState::playing);
    ASSERT_TRUE(status.duration.has_value());
    // The two durations may differ in what rounding to milliseconds drops: 1.2344 against 1.234 is
    // 0.0004 apart and passes.
    EXPECT_NEAR(*status.duration, *details.duration, 0.001) << "the details give milliseconds";
    EXPECT_EQ(status.subsongCount, 1);

    const std::vector<float> scope = core->scope(1024);
    // The scope holds two samples for each frame asked for, so 1024 frames give 2048 values.
    ASSERT_EQ(scope.size(), 2048U);
    // One sample away from zero is enough, since parts of the window may be quiet; the absolute
    // value lets the negative half of a wave count too.
    EXPECT_TRUE(std::any_of(scope.begin(), scope.end(), [](float sample) { return std::fabs(sample) > 1e-4f; }))
        << "the alarm is heard in the scope";

    // The state is read without waiting, so stop() has to take effect before it returns. dispose()
    // comes last, after the final call on the core.
    core->stop();
    EXPECT_EQ(core->status().state, PlaybackState::idle);
    core->dispose();
}

// What the engine says of a file that no backend claims reads in the listener's language.
TEST_F(RealCore, AFileNoBackendClaimsIsAnUnrecognisedFormatInEveryLanguage) {
    const std::unique_ptr<FfiPlayerCore> core = FfiPlayerCore::open();
    const auto notes = data.path() / "notes.txt";
    // The bytes are all the same letter, so neither the content nor the suffix gives a backend
    // anything to claim.
    writeBytes(notes, std::vector<std::uint8_t>(64, 'x'));
    try {
        core->play(QString::fromStdString(notes.string()));
        // Reached only if play() does not throw. The test then fails but still goes on to dispose
        // of the core.
        ADD_FAILURE() << "a text file played";
    } catch (const CoreException& e) {
        // One exception serves every language: the wording is chosen by the texts passed to
        // coreMessage, not fixed when the engine fails.
        for (const QString& language : supportedLanguages) {
            const auto texts = lookupAppLocalizations(AppLocale{language});
            EXPECT_EQ(coreMessage(*texts, e), texts->coreUnsupportedFile()) << language.toStdString();
        }
    }
    core->dispose();
}

// This engine lists the Roland modules but has nothing to play them on.
TEST_F(RealCore, TheRolandModulesAreListedButCannotPlay) {
    const std::unique_ptr<FfiPlayerCore> core = FfiPlayerCore::open();
    EXPECT_FALSE(core->rolandDevices().empty());
    EXPECT_FALSE(core->canEmulateRoland());
    core->dispose();
}

TEST_F(RealCore, TheLibraryKeepsASettingAndAPlaylistAcrossOpenings) {
    const QString file = QString::fromStdString(fixture(alarm).string());
    std::int64_t id = 0;
    {
        // The inner scope disposes of and destroys this store before the second one opens, so what
        // is read later comes from the file and not from the first store's memory.
        const std::unique_ptr<FfiLibraryStore> store = FfiLibraryStore::open();
        store->setSetting("app.volume", "0.5");
        id = store->createPlaylist("Campane");
        // The same file twice, differing only in the subsong: none given against subsong 0. The
        // store must neither merge the two nor turn one into the other.
        store->setEntries(
            id, {Track{file, "alarm-clock-elapsed.oga", std::nullopt}, Track{file, "alarm-clock-elapsed.oga", 0}});
        store->dispose();
    }
    // Shows that the database went into the test's own folder by way of APPDATA.
    EXPECT_TRUE(std::filesystem::exists(data.path() / "quaverlark" / "library.db"));

    const std::unique_ptr<FfiLibraryStore> store = FfiLibraryStore::open();
    EXPECT_EQ(store->setting("app.volume"), "0.5");
    EXPECT_EQ(store->setting("app.absent"), "");
    const std::vector<PlaylistInfo> playlists = store->playlists();
    // Looked up by the id that createPlaylist returned, so the test does not depend on the order
    // of the list or on what else is in it.
    const auto found =
        std::find_if(playlists.begin(), playlists.end(), [&](const PlaylistInfo& p) { return p.id == id; });
    // Has to stop the test here, since the end iterator must not be dereferenced below.
    ASSERT_NE(found, playlists.end());
    EXPECT_EQ(found->name, "Campane");
    EXPECT_EQ(found->count, 2);
    const std::vector<Track> entries = store->entries(id);
    ASSERT_EQ(entries.size(), 2U);
    EXPECT_EQ(entries[0].ref, file);
    // An absent subsong must come back absent, not as 0, which is what the second entry holds.
    EXPECT_FALSE(entries[0].subsong.has_value());
    EXPECT_EQ(entries[1].subsong, 0);
    store->dispose();
}

} // namespace
