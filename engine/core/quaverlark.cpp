#include "core/quaverlark.h"

#include "core/BuiltinDecoders.h"
#include "core/DecoderRegistry.h"
#include "core/Exporter.h"
#include "core/Json.h"
#include "core/Player.h"
#include "core/SourceFile.h"
#include "core/StartedDecoder.h"
#include "core/TempFolders.h"
#include "core/Text.h"
#include "core/TrackList.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// The object behind the handle. Members are built in this order and destroyed in reverse, so the
// export's and the player's threads stop before the collector removes the extraction folders.
struct Engine {
    explicit Engine(std::int32_t sampleRate) : collector(registry), player(sampleRate) {}

    qz::DecoderRegistry registry;
    qz::TrackCollector collector;
    qz::Player player;
    std::unique_ptr<qz::Exporter> exporter;
    std::string lastError;
    std::string exportError;
    std::string backendsText;
    std::string collectText;
    std::string trackInfoText;
    std::string rolandText;
    std::string soundFontText;
    std::string currentFileName;
    std::vector<std::string> currentPackers;
};

namespace {

constexpr const char* kUnknownFailure = "errore sconosciuto";

void storeError(Engine& engine, const char* message) noexcept {
    try {
        engine.lastError = message;
    } catch (...) {
        // Out of memory for the message itself: the previous one stays.
    }
}

// Runs a call's body; a failure of any kind becomes the last error and false.
template <typename Body> bool attempt(Engine& engine, Body&& body) noexcept {
    try {
        body();
        return true;
    } catch (const std::exception& error) {
        storeError(engine, error.what());
    } catch (...) {
        storeError(engine, kUnknownFailure);
    }
    return false;
}

// Global setters have no handle to report through.
template <typename Body> void attemptGlobal(Body&& body) noexcept {
    try {
        body();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quaverlark: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "quaverlark: %s\n", kUnknownFailure);
    }
}

std::string requireText(const char* text) {
    if (text == nullptr) {
        throw std::logic_error("basic_string: construction from null is not valid");
    }
    return text;
}

std::string optionalText(const char* text) {
    return text != nullptr ? text : "";
}

// The caller's path must be UTF-8; other bytes are refused as a conversion to wide paths refuses them.
std::filesystem::path utf8Path(const std::string& text) {
    if (!qz::isUtf8(text)) {
        throw std::filesystem::filesystem_error("Cannot convert character sequence",
                                                std::make_error_code(std::errc::illegal_byte_sequence));
    }
    return std::filesystem::path(text);
}

// Playback and export open a track the same way, each with a decoder of its own.
std::unique_ptr<qz::Decoder> openTrack(Engine& engine, const qz::SourceFile& source) {
    return engine.registry.open(source, qz::OutputSpec{engine.player.sampleRate()});
}

} // namespace

extern "C" {

Engine* qz_engine_create(int32_t sampleRate) {
    try {
        qz::removeStaleTempFolders();
        auto engine = std::make_unique<Engine>(sampleRate);
        qz::registerBuiltinDecoders(engine->registry);
        return engine.release();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quaverlark: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "quaverlark: %s\n", kUnknownFailure);
    }
    return nullptr;
}

void qz_engine_destroy(Engine* engine) {
    try {
        std::unique_ptr<Engine> owned(engine);
    } catch (...) {
        // Destruction joins threads and removes folders; nothing of it may reach the caller.
    }
}

const char* qz_engine_last_error(Engine* engine) {
    return engine->lastError.c_str();
}

int32_t qz_engine_play(Engine* engine, const char* ref) {
    const bool played = attempt(*engine, [&] {
        if (engine->exporter && engine->exporter->status().running) {
            engine->exporter.reset();
        }
        engine->player.stop();
        const std::filesystem::path path = engine->collector.resolve(requireText(ref));
        std::string fileName;
        std::vector<std::string> packers;
        {
            const qz::SourceFile source = qz::probeSourceFile(path);
            auto decoder = qz::startDecoder(openTrack(*engine, source), engine->player.sampleRate());
            fileName = source.path.filename().string();
            packers = source.packers;
            engine->player.play(std::move(decoder));
        }
        engine->currentFileName = std::move(fileName);
        engine->currentPackers = std::move(packers);
    });
    return played ? 0 : -1;
}

void qz_engine_stop(Engine* engine) {
    attempt(*engine, [&] { engine->player.stop(); });
}

void qz_engine_set_paused(Engine* engine, int32_t paused) {
    attempt(*engine, [&] { engine->player.setPaused(paused != 0); });
}

void qz_engine_seek(Engine* engine, double seconds) {
    attempt(*engine, [&] { engine->player.seek(seconds); });
}

void qz_engine_select_subsong(Engine* engine, int32_t index) {
    attempt(*engine, [&] { engine->player.selectSubsong(index); });
}

void qz_engine_set_volume(Engine* engine, float volume) {
    attempt(*engine, [&] { engine->player.setVolume(volume); });
}

void qz_engine_set_vividtone(Engine* engine, float amount) {
    attempt(*engine, [&] { engine->player.setVividtone(amount); });
}

void qz_engine_set_channel_muted(Engine* engine, int32_t channel, int32_t muted) {
    attempt(*engine, [&] { engine->player.setChannelMuted(channel, muted != 0); });
}

void qz_engine_status(Engine* engine, QzStatus* status) {
    *status = QzStatus{0, 0, 0, 0, 0.0, -1.0};
    attempt(*engine, [&] {
        const qz::Player::Status now = engine->player.status();
        status->state = now.state;
        status->subsong = now.currentSubsong;
        status->subsongCount = now.subsongCount;
        status->position = now.position;
        status->duration = now.duration.value_or(-1.0);
    });
}

int32_t qz_engine_scope(Engine* engine, float* frames, int32_t count) {
    if (count <= 0) {
        return 0;
    }
    std::uint64_t written = 0;
    attempt(*engine, [&] { written = engine->player.scope(frames, static_cast<std::uint64_t>(count)); });
    return static_cast<int32_t>(written);
}

const char* qz_engine_backends(Engine* engine) {
    attempt(*engine, [&] {
        engine->backendsText = qz::json::array(engine->registry.factories(), [](const auto& factory) {
            return "{\"name\":" + qz::json::string(factory->name()) +
                   ",\"description\":" + qz::json::string(factory->description()) + "}";
        });
    });
    return engine->backendsText.c_str();
}

const char* qz_engine_roland_devices(Engine* engine) {
    attempt(*engine, [&] {
        engine->rolandText = qz::json::array(qz::rolandDevices(), [](const qz::RolandDevice& device) {
            return "{\"name\":" + qz::json::string(device.name) + ",\"family\":\"" + (device.la ? "la" : "gs") +
                   "\",\"available\":" + (device.available ? "true" : "false") + "}";
        });
    });
    return engine->rolandText.c_str();
}

const char* qz_engine_soundfont(Engine* engine) {
    attempt(*engine, [&] { engine->soundFontText = qz::soundFont(); });
    return engine->soundFontText.c_str();
}

const char* qz_engine_collect(Engine* engine, const char* path) {
    const bool collected = attempt(*engine, [&] {
        const std::vector<qz::Track> tracks = engine->collector.collect(requireText(path));
        engine->collectText = qz::json::array(tracks, [](const qz::Track& track) {
            return "{\"path\":" + qz::json::string(qz::pathToText(track.path)) +
                   ",\"ref\":" + qz::json::string(track.ref) + ",\"name\":" + qz::json::string(track.name) +
                   ",\"archive\":" + (track.archive ? "true" : "false") + "}";
        });
    });
    return collected ? engine->collectText.c_str() : nullptr;
}

const char* qz_engine_track_info(Engine* engine) {
    attempt(*engine, [&] {
        const qz::TrackInfo info = engine->player.info();
        const std::vector<std::string> channels = engine->player.channels();
        engine->trackInfoText =
            "{\"file\":" + qz::json::string(engine->currentFileName) +
            ",\"packers\":" + qz::json::array(engine->currentPackers, qz::json::string) +
            ",\"backend\":" + qz::json::string(info.backend) + ",\"format\":" + qz::json::string(info.format) +
            ",\"player\":" + qz::json::string(info.player) + ",\"platform\":" + qz::json::string(info.platform) +
            ",\"title\":" + qz::json::string(info.title) + ",\"author\":" + qz::json::string(info.author) +
            ",\"subsongCount\":" + std::to_string(info.subsongCount) +
            ",\"currentSubsong\":" + std::to_string(info.currentSubsong) +
            ",\"duration\":" + qz::json::number(info.duration) +
            ",\"channels\":" + qz::json::array(channels, qz::json::string) + "}";
    });
    return engine->trackInfoText.c_str();
}

int32_t qz_engine_export(Engine* engine, const char* ref, int32_t subsong, const char* outPath, float amount,
                         const int32_t* muted, int32_t mutedCount, const char* title, const char* artist,
                         const char* album) {
    const bool started = attempt(*engine, [&] {
        engine->exporter.reset();
        engine->player.stop();
        std::unique_ptr<qz::Decoder> decoder;
        {
            const std::filesystem::path path = engine->collector.resolve(requireText(ref));
            decoder = openTrack(*engine, qz::probeSourceFile(path));
        }
        if (subsong >= 0 && subsong < decoder->info().subsongCount) {
            decoder->selectSubsong(subsong);
        }
        // No list means nothing muted, whatever the count says.
        if (muted != nullptr) {
            const auto channels = static_cast<std::int64_t>(decoder->channels().size());
            for (std::int32_t i = 0; i < mutedCount; ++i) {
                if (muted[i] >= 0 && muted[i] < channels) {
                    decoder->setChannelMuted(muted[i], true);
                }
            }
        }
        qz::ExportOptions options;
        options.outputPath = utf8Path(requireText(outPath));
        options.sampleRate = engine->player.sampleRate();
        options.amount = amount;
        options.tags = {optionalText(title), optionalText(artist), optionalText(album)};
        decoder = qz::startDecoder(std::move(decoder), options.sampleRate);
        engine->exporter = std::make_unique<qz::Exporter>(std::move(decoder), std::move(options));
    });
    return started ? 0 : -1;
}

void qz_engine_export_status(Engine* engine, QzExportStatus* status) {
    *status = QzExportStatus{0, 0, 0, 0, 0.0, -1.0};
    attempt(*engine, [&] {
        if (!engine->exporter) {
            return;
        }
        qz::Exporter::Status now = engine->exporter->status();
        status->running = now.running ? 1 : 0;
        status->failed = now.failed ? 1 : 0;
        status->cancelled = now.cancelled ? 1 : 0;
        status->position = now.position;
        status->duration = now.total.value_or(-1.0);
        engine->exportError = std::move(now.error);
    });
}

const char* qz_engine_export_error(Engine* engine) {
    return engine->exportError.c_str();
}

void qz_engine_export_cancel(Engine* engine) {
    if (engine->exporter) {
        engine->exporter->cancel();
    }
}

int32_t qz_can_export_mp3(void) {
    return qz::canWriteMp3() ? 1 : 0;
}

int32_t qz_can_emulate_roland(void) {
    return qz::canEmulateRoland() ? 1 : 0;
}

void qz_set_uade_data_dir(const char* folder) {
    attemptGlobal([&] { qz::setUadeDataDirectory(optionalText(folder)); });
}

void qz_add_roland_rom_dir(const char* folder) {
    attemptGlobal([&] { qz::addRolandRomDirectory(optionalText(folder)); });
}

void qz_set_roland_device(const char* name) {
    attemptGlobal([&] { qz::setRolandDevice(optionalText(name)); });
}

void qz_set_soundfont(const char* path) {
    attemptGlobal([&] { qz::setSoundFont(optionalText(path)); });
}

} // extern "C"
