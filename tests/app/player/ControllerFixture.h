#pragma once

#include "MemoryLibrary.h"

#include "app/fakecore/FakeCoreControl.h"
#include "support/QtApp.h"

#include "core/FfiPlayerCore.h"
#include "embed/MessageBus.h"
#include "embed/MethodChannel.h"
#include "l10n/LocaleChoice.h"
#include "player/PlayerController.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qz::test {

// A player controller on the fake engine library and a library in memory, with the runner's end of
// the files channel answering from a script.
class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The controller's texts follow the system's languages while its setting is automatic.
        systemLocales = [] { return QList<AppLocale>{AppLocale{"en"}}; };
        fake.reset();
        fake.setText("qz_engine_backends", R"([{"name":"miniaudio","description":"libsndfile: audio"},)"
                                           R"({"name":"fluidsynth","description":"FluidSynth: MIDI"}])");
        fake.setText("qz_engine_roland_devices", "[]");
        fake.setText("qz_engine_soundfont", "/sf/default.sf2");
        setDetails(0);
        runnerFiles.setMethodCallHandler([this](const embed::MethodCall& call, const embed::MethodResult& result) {
            dialogs.push_back(call);
            auto reply = replies.find(call.method);
            result.success(reply == replies.end() ? embed::ChannelValue() : reply->second);
        });
        auto memory = std::make_unique<MemoryLibrary>();
        library = memory.get();
        makeController(std::move(memory));
    }

    void makeController(std::unique_ptr<MemoryLibrary> memory, Updates* updates = nullptr) {
        controller.reset();
        library = memory.get();
        controller = std::make_unique<PlayerController>(FfiPlayerCore::open(), true, std::move(memory), updates,
                                                        bus.appMessenger());
        fake.clearCalls();
    }

    // The engine's status from now on.
    void setStatus(PlaybackState state, int subsong = 0, int subsongCount = 1, double position = 0.0,
                   double duration = -1.0) {
        std::array<unsigned char, 32> record{};
        FakeCore::put<std::int32_t>(record, 0, static_cast<std::int32_t>(state));
        FakeCore::put<std::int32_t>(record, 4, subsong);
        FakeCore::put<std::int32_t>(record, 8, subsongCount);
        FakeCore::put<double>(record, 16, position);
        FakeCore::put<double>(record, 24, duration);
        fake.setRecord("qz_engine_status", record);
    }

    void setExportStatus(bool running, bool failed = false, bool cancelled = false, double position = 0.0) {
        std::array<unsigned char, 32> record{};
        FakeCore::put<std::int32_t>(record, 0, running ? 1 : 0);
        FakeCore::put<std::int32_t>(record, 4, failed ? 1 : 0);
        FakeCore::put<std::int32_t>(record, 8, cancelled ? 1 : 0);
        FakeCore::put<double>(record, 16, position);
        FakeCore::put<double>(record, 24, 10.0);
        fake.setRecord("qz_engine_export_status", record);
    }

    // The open track from now on: voices named "Voce 1" and on, and a title.
    void setDetails(int channels, const std::string& title = "", int subsongCount = 1) {
        nlohmann::json names = nlohmann::json::array();
        for (int i = 1; i <= channels; ++i) {
            names.push_back("Voce " + std::to_string(i));
        }
        const nlohmann::json info = {
            {"file", "x.mod"},        {"packers", nlohmann::json::array()},
            {"backend", "openmpt"},   {"format", "ProTracker"},
            {"player", ""},           {"title", title},
            {"author", "Lizardking"}, {"subsongCount", subsongCount},
            {"duration", 90.5},       {"channels", names},
        };
        fake.setText("qz_engine_track_info", info.dump().c_str());
    }

    // The tracks the engine collects from any path from now on.
    void setCollected(const std::vector<std::string>& refs) {
        nlohmann::json tracks = nlohmann::json::array();
        for (const std::string& ref : refs) {
            tracks.push_back({{"path", ref}, {"ref", ref}, {"name", ref}, {"archive", false}});
        }
        fake.setText("qz_engine_collect", tracks.dump().c_str());
    }

    static std::vector<Track> tracks(const std::vector<std::string>& refs) {
        std::vector<Track> list;
        for (const std::string& ref : refs) {
            list.push_back({QString::fromStdString(ref), QString::fromStdString(ref), std::nullopt});
        }
        return list;
    }

    static std::vector<std::string> refsOf(const std::vector<Track>& list) {
        std::vector<std::string> refs;
        for (const Track& track : list) {
            refs.push_back(track.ref.toStdString());
        }
        return refs;
    }

    // Fills the queue with the refs, nothing current, and forgets the engine calls that made it.
    void queueUp(const std::vector<std::string>& refs, std::optional<int> current = std::nullopt) {
        library->lists[library->queueId()] = tracks(refs);
        if (current) {
            library->values["app.queue.current"] = QString::number(*current);
        }
        controller->restore();
        fake.clearCalls();
    }

    // The references the engine was asked to play, in order.
    std::vector<std::string> played() const {
        std::vector<std::string> refs;
        for (const auto& call : fake.callsOf("qz_engine_play")) {
            refs.push_back(call[2].get<std::string>());
        }
        return refs;
    }

    nlohmann::json callsNamed(const std::string& function) const { return nlohmann::json(fake.callsOf(function)); }

    // Runs a dialog operation and the event loop until it completed.
    template <typename Start> void awaitDialog(Start start) {
        bool done = false;
        start([&](auto&&...) { done = true; });
        ASSERT_TRUE(processUntil([&] { return done; }));
    }

    FakeCore& fake = FakeCore::instance();
    embed::MessageBus bus;
    embed::MethodChannel runnerFiles{bus.hostMessenger(), "quaverlark/files"};
    std::vector<embed::MethodCall> dialogs;
    std::map<std::string, embed::ChannelValue> replies;
    MemoryLibrary* library = nullptr;
    std::unique_ptr<PlayerController> controller;
};

} // namespace qz::test
