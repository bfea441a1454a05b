// The player controller on the real engine library and a library database of its own, playing real
// files. The engine plays them on the null audio device at the real pace.
#include "support/Fixtures.h"
#include "support/QtApp.h"

#include "core/FfiLibraryStore.h"
#include "core/FfiPlayerCore.h"
#include "embed/MessageBus.h"
#include "player/PlayerController.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace qz::test;

namespace {

const std::string sounds = "sound-theme-freedesktop/usr/share/sounds/freedesktop/stereo/";

class PlayerControllerEngine : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("QUAVERLARK_CORE", QZ_BIN_DIR "/libquaverlark.so", 1);
        setenv("APPDATA", data.path().c_str(), 1);
        // Three short sounds whose names sort differently from the order they were copied in.
        for (const char* name : {"device-removed.oga", "bell.oga", "device-added.oga"}) {
            std::filesystem::copy_file(fixture(sounds + name), music.path() / name);
        }
    }

    TempDir data;
    TempDir music;
    embed::MessageBus bus;
};

TEST_F(PlayerControllerEngine, AFolderOfRealFilesPlaysInCollectionOrderAndAdvances) {
    PlayerController controller(FfiPlayerCore::open(), true, FfiLibraryStore::open(), nullptr, bus.appMessenger());
    controller.restore();
    controller.start();
    const QString folder = QString::fromStdString(music.path().string());
    const std::vector<Track> collected = controller.core().collect(folder);
    ASSERT_EQ(collected.size(), 3U);

    const AddedFiles added = controller.addPaths({folder});
    EXPECT_EQ(added.added, 3);
    ASSERT_EQ(controller.queue().size(), 3U);
    for (std::size_t i = 0; i < collected.size(); ++i) {
        EXPECT_TRUE(controller.queue()[i].sameEntry(collected[i])) << i;
    }
    EXPECT_FALSE(controller.message().has_value()) << controller.message()->toStdString();
    EXPECT_EQ(controller.currentIndex(), 0);
    ASSERT_TRUE(controller.details().has_value());
    EXPECT_EQ(controller.details()->file, controller.queue()[0].fileName());
    EXPECT_EQ(controller.status().state, PlaybackState::playing);

    // The poll sees each track end and goes on with the next; after the last, playback stops there.
    ASSERT_TRUE(processUntil([&] { return controller.currentIndex() == 1; }));
    EXPECT_EQ(controller.details()->file, controller.queue()[1].fileName());
    ASSERT_TRUE(processUntil([&] { return controller.currentIndex() == 2; }));
    ASSERT_TRUE(processUntil([&] { return controller.status().state == PlaybackState::idle; }));
    EXPECT_EQ(controller.currentIndex(), 2);
    EXPECT_FALSE(controller.message().has_value());

    // The library kept the queue and the current entry.
    LibraryStore& store = *controller.store();
    const std::vector<Track> saved = store.entries(store.queueId());
    ASSERT_EQ(saved.size(), 3U);
    EXPECT_EQ(saved[2].ref, controller.queue()[2].ref);
    EXPECT_EQ(controller.settings()->setting("app.queue.current"), "2");
}

} // namespace
