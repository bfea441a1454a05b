// One 33 ms poll of the player as each skin sees it: the controller's poll step, the skin's sync and
// the painting of what changed, with 1,000 entries in the queue and thirty voices in the channel
// strip. The third argument is 1 while the track plays (the scope and the position move at every
// poll) and 0 while it stands paused (nothing changes). At 30 polls a second, 2 ms a poll is 6 % of
// one core.
#include "AppBenchmarkMain.h"

#include "core/PlayerCore.h"
#include "embed/MessageBus.h"
#include "l10n/L10n.h"
#include "l10n/LocaleChoice.h"
#include "player/PlayerController.h"
#include "skins/modern/ModernSkin.h"
#include "skins/modern/ScopePainter.h"
#include "skins/retro/RetroSkin.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

namespace {

// An engine that plays, with a new oscilloscope buffer at every poll and the position moving on, or
// stands paused.
class PlayingCore : public PlayerCore {
public:
    explicit PlayingCore(bool moving = true) : moving_(moving) {}

    void play(const QString&) override {}
    void stop() override {}
    void setPaused(bool) override {}
    void seek(double) override {}
    void selectSubsong(int) override {}
    void setVolume(double) override {}
    void setVividtone(double) override {}
    void setChannelMuted(int, bool) override {}
    CoreStatus status() override {
        if (!moving_) {
            return CoreStatus{PlaybackState::paused, 42.0, 240.0, 0, 3};
        }
        position_ += 0.033;
        return CoreStatus{PlaybackState::playing, position_, 240.0, 0, 3};
    }
    std::vector<float> scope(int frames) override {
        std::vector<float> samples(2 * static_cast<std::size_t>(frames));
        phase_ += 0.37;
        for (int i = 0; i < frames; ++i) {
            const double t = phase_ + i * 2.0 * std::numbers::pi / 96.0;
            samples[2 * i] = static_cast<float>(0.7 * std::sin(t));
            samples[2 * i + 1] = static_cast<float>(0.5 * std::sin(1.5 * t));
        }
        return samples;
    }
    TrackDetails details() override {
        TrackDetails details;
        details.file = QStringLiteral("/music/chip/song.mod");
        details.backend = QStringLiteral("openmpt");
        details.format = QStringLiteral("ProTracker");
        details.title = QStringLiteral("A song with thirty voices");
        details.author = QStringLiteral("Someone");
        details.subsongCount = 3;
        details.duration = 240.0;
        for (int i = 1; i <= 30; ++i) {
            details.channels.append(QStringLiteral("Voce %1").arg(i));
        }
        return details;
    }
    std::vector<Track> collect(const QString&) override { return {}; }
    std::vector<Backend> backends() override { return {{QStringLiteral("openmpt"), QStringLiteral("moduli")}}; }
    std::vector<RolandDevice> rolandDevices() override { return {}; }
    void addRolandRomDirectory(const QString&) override {}
    void setRolandDevice(const QString&) override {}
    void setSoundFont(const QString&) override {}
    QString soundFont() override { return {}; }
    bool canExportMp3() const override { return false; }
    bool canEmulateRoland() const override { return false; }
    void startExport(const QString&, const QString&, int, double, const std::vector<int>&, const QString&,
                     const QString&, const QString&) override {}
    ExportStatus exportStatus() override { return {}; }
    void cancelExport() override {}
    void dispose() override {}

private:
    bool moving_;
    double position_ = 0.0;
    double phase_ = 0.0;
};

template <typename SkinView> void skinPoll(benchmark::State& state) {
    embed::MessageBus bus;
    PlayerController controller(std::make_unique<PlayingCore>(state.range(2) != 0), true, nullptr, nullptr,
                                bus.appMessenger());
    std::vector<Track> queue;
    for (int i = 0; i < 1000; ++i) {
        const QString path = QStringLiteral("/music/chip/song%1.mod").arg(i);
        queue.push_back({path, path, std::nullopt});
    }
    controller.enqueue(queue);
    controller.setVividtone(0.5);

    QWidget window;
    provideAppLocalizations(&window, lookupAppLocalizations(AppLocale{QStringLiteral("en")}));
    auto* skin = new SkinView(controller, &window);
    window.resize(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    skin->resize(window.size());
    window.show();
    // Long enough for a paused trace to fade out.
    for (int i = 0; i < 60; ++i) {
        controller.refresh();
        QCoreApplication::processEvents();
    }
    for (auto _ : state) {
        controller.refresh();
        QCoreApplication::processEvents();
    }
}

void ModernSkinPoll(benchmark::State& state) {
    skinPoll<modern::ModernSkin>(state);
}
BENCHMARK(ModernSkinPoll)->ArgsProduct({{1440}, {900}, {1, 0}})->Args({1100, 800, 1})->Unit(benchmark::kMillisecond);

void RetroSkinPoll(benchmark::State& state) {
    skinPoll<retro::RetroSkin>(state);
}
BENCHMARK(RetroSkinPoll)->ArgsProduct({{1440}, {900}, {1, 0}})->Args({1000, 800, 1})->Unit(benchmark::kMillisecond);

// The part of a poll that paints: one channel's trace of 1,024 frames at the tile size of a wide window.
void ScopeTrace(benchmark::State& state) {
    PlayingCore core;
    modern::ScopePainter trace(0);
    trace.resize(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    QImage image(trace.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        trace.setSamples(std::make_shared<const std::vector<float>>(core.scope(1024)));
        trace.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    }
}
BENCHMARK(ScopeTrace)->Args({230, 200})->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return runAppBenchmarks(argc, argv);
}
