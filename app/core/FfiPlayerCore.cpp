#include "FfiPlayerCore.h"

#include "CoreLibrary.h"
#include "JsonFields.h"
#include "RecordField.h"

#include <algorithm>
#include <stdexcept>
#include <string>

struct FfiPlayerCore::Exports {
    explicit Exports(const CoreLibrary& library)
        : lastError(library.bind<const char*(void*)>("qz_engine_last_error")),
          backends(library.bind<const char*(void*)>("qz_engine_backends")),
          collect(library.bind<const char*(void*, const char*)>("qz_engine_collect")),
          play(library.bind<std::int32_t(void*, const char*)>("qz_engine_play")),
          stop(library.bind<void(void*)>("qz_engine_stop")),
          setPaused(library.bind<void(void*, std::int32_t)>("qz_engine_set_paused")),
          seek(library.bind<void(void*, double)>("qz_engine_seek")),
          selectSubsong(library.bind<void(void*, std::int32_t)>("qz_engine_select_subsong")),
          setVolume(library.bind<void(void*, float)>("qz_engine_set_volume")),
          setVividtone(library.bind<void(void*, float)>("qz_engine_set_vividtone")),
          setChannelMuted(library.bind<void(void*, std::int32_t, std::int32_t)>("qz_engine_set_channel_muted")),
          addRolandRomDir(library.bind<void(const char*)>("qz_add_roland_rom_dir")),
          setRolandDevice(library.bind<void(const char*)>("qz_set_roland_device")),
          rolandDevices(library.bind<const char*(void*)>("qz_engine_roland_devices")),
          setSoundFont(library.bind<void(const char*)>("qz_set_soundfont")),
          soundFont(library.bind<const char*(void*)>("qz_engine_soundfont")),
          canExportMp3(library.bind<std::int32_t()>("qz_can_export_mp3")),
          canEmulateRoland(library.bind<std::int32_t()>("qz_can_emulate_roland")),
          exportTrack(
              library.bind<std::int32_t(void*, const char*, std::int32_t, const char*, float, const std::int32_t*,
                                        std::int32_t, const char*, const char*, const char*)>("qz_engine_export")),
          exportStatus(library.bind<void(void*, void*)>("qz_engine_export_status")),
          exportError(library.bind<const char*(void*)>("qz_engine_export_error")),
          exportCancel(library.bind<void(void*)>("qz_engine_export_cancel")),
          status(library.bind<void(void*, void*)>("qz_engine_status")),
          trackInfo(library.bind<const char*(void*)>("qz_engine_track_info")),
          scope(library.bind<std::int32_t(void*, float*, std::int32_t)>("qz_engine_scope")) {}

    const char* (*lastError)(void*);
    const char* (*backends)(void*);
    const char* (*collect)(void*, const char*);
    std::int32_t (*play)(void*, const char*);
    void (*stop)(void*);
    void (*setPaused)(void*, std::int32_t);
    void (*seek)(void*, double);
    void (*selectSubsong)(void*, std::int32_t);
    void (*setVolume)(void*, float);
    void (*setVividtone)(void*, float);
    void (*setChannelMuted)(void*, std::int32_t, std::int32_t);
    void (*addRolandRomDir)(const char*);
    void (*setRolandDevice)(const char*);
    const char* (*rolandDevices)(void*);
    void (*setSoundFont)(const char*);
    const char* (*soundFont)(void*);
    std::int32_t (*canExportMp3)();
    std::int32_t (*canEmulateRoland)();
    std::int32_t (*exportTrack)(void*, const char*, std::int32_t, const char*, float, const std::int32_t*, std::int32_t,
                                const char*, const char*, const char*);
    void (*exportStatus)(void*, void*);
    const char* (*exportError)(void*);
    void (*exportCancel)(void*);
    void (*status)(void*, void*);
    const char* (*trackInfo)(void*);
    std::int32_t (*scope)(void*, float*, std::int32_t);
};

namespace {

constexpr std::int32_t outputRate = 48000;

std::optional<double> knownDuration(double seconds) {
    return seconds >= 0.0 ? std::optional(seconds) : std::nullopt;
}

} // namespace

std::unique_ptr<FfiPlayerCore> FfiPlayerCore::open() {
    const CoreLibrary& library = loadCoreLibrary();
    void* handle = library.bind<void*(std::int32_t)>("qz_engine_create")(outputRate);
    if (handle == nullptr) {
        throw CoreException(QStringLiteral("impossibile aprire il dispositivo audio"));
    }
    // Owned from here on, so that an export missing further down releases the engine again.
    Engine engine(handle, EngineCloser{library.bind<void(void*)>("qz_engine_destroy")});
    return std::make_unique<FfiPlayerCore>(std::make_unique<Exports>(library), std::move(engine));
}

FfiPlayerCore::FfiPlayerCore(std::unique_ptr<Exports> exports, Engine engine)
    : exports_(std::move(exports)), engine_(std::move(engine)), canExportMp3_(exports_->canExportMp3() != 0),
      canEmulateRoland_(exports_->canEmulateRoland() != 0) {}

FfiPlayerCore::~FfiPlayerCore() = default;

CoreException FfiPlayerCore::error() const {
    return CoreException(jsonfields::text(exports_->lastError(engine_.get())));
}

void FfiPlayerCore::play(const QString& ref) {
    if (exports_->play(engine_.get(), ref.toUtf8().constData()) != 0) {
        throw error();
    }
}

void FfiPlayerCore::stop() {
    exports_->stop(engine_.get());
}

void FfiPlayerCore::setPaused(bool paused) {
    exports_->setPaused(engine_.get(), paused ? 1 : 0);
}

void FfiPlayerCore::seek(double seconds) {
    exports_->seek(engine_.get(), seconds);
}

void FfiPlayerCore::selectSubsong(int index) {
    exports_->selectSubsong(engine_.get(), index);
}

void FfiPlayerCore::setVolume(double volume) {
    exports_->setVolume(engine_.get(), static_cast<float>(volume));
}

void FfiPlayerCore::setVividtone(double amount) {
    exports_->setVividtone(engine_.get(), static_cast<float>(amount));
}

void FfiPlayerCore::setChannelMuted(int channel, bool muted) {
    exports_->setChannelMuted(engine_.get(), channel, muted ? 1 : 0);
}

CoreStatus FfiPlayerCore::status() {
    exports_->status(engine_.get(), status_.data());
    const auto state = recordField<std::int32_t>(status_, 0);
    if (state < 0 || state > static_cast<std::int32_t>(PlaybackState::ended)) {
        throw std::out_of_range("playback state " + std::to_string(state));
    }
    return {static_cast<PlaybackState>(state), recordField<double>(status_, 16),
            knownDuration(recordField<double>(status_, 24)), recordField<std::int32_t>(status_, 4),
            recordField<std::int32_t>(status_, 8)};
}

std::vector<float> FfiPlayerCore::scope(int frames) {
    if (frames > scopeCapacity) {
        throw std::invalid_argument("scope of more than 4096 frames");
    }
    const std::int32_t count = exports_->scope(engine_.get(), scope_.data(), frames);
    // More frames than were asked for would mean reading past what the engine wrote.
    if (count < 0 || count > std::max(frames, 0)) {
        throw std::out_of_range("scope frame count " + std::to_string(count));
    }
    return {scope_.begin(), scope_.begin() + 2 * count};
}

TrackDetails FfiPlayerCore::details() {
    return TrackDetails::fromJson(jsonfields::parse(exports_->trackInfo(engine_.get())));
}

std::vector<Track> FfiPlayerCore::collect(const QString& path) {
    const char* result = exports_->collect(engine_.get(), path.toUtf8().constData());
    if (result == nullptr) {
        throw error();
    }
    std::vector<Track> tracks;
    for (const auto& element : jsonfields::parseArray(result)) {
        tracks.push_back(Track::fromJson(element));
    }
    return tracks;
}

std::vector<Backend> FfiPlayerCore::backends() {
    std::vector<Backend> list;
    for (const auto& element : jsonfields::parseArray(exports_->backends(engine_.get()))) {
        list.push_back(Backend::fromJson(element));
    }
    return list;
}

std::vector<RolandDevice> FfiPlayerCore::rolandDevices() {
    std::vector<RolandDevice> devices;
    for (const auto& element : jsonfields::parseArray(exports_->rolandDevices(engine_.get()))) {
        const auto& device = jsonfields::requireObject(element);
        const auto family = device.find("family");
        QString name = jsonfields::requireText(device, "name");
        const bool isLa = family != device.end() && *family == "la";
        devices.push_back({name, isLa, jsonfields::requireBool(device, "available")});
    }
    return devices;
}

void FfiPlayerCore::addRolandRomDirectory(const QString& path) {
    exports_->addRolandRomDir(path.toUtf8().constData());
}

void FfiPlayerCore::setRolandDevice(const QString& name) {
    exports_->setRolandDevice(name.toUtf8().constData());
}

void FfiPlayerCore::setSoundFont(const QString& path) {
    exports_->setSoundFont(path.toUtf8().constData());
}

QString FfiPlayerCore::soundFont() {
    return jsonfields::text(exports_->soundFont(engine_.get()));
}

void FfiPlayerCore::startExport(const QString& ref, const QString& path, int subsong, double amount,
                                const std::vector<int>& mutedChannels, const QString& title, const QString& artist,
                                const QString& album) {
    const QByteArray refText = ref.toUtf8();
    const QByteArray pathText = path.toUtf8();
    const QByteArray titleText = title.toUtf8();
    const QByteArray artistText = artist.toUtf8();
    const QByteArray albumText = album.toUtf8();
    // Never empty, so the engine always gets a valid pointer even with nothing muted.
    std::vector<std::int32_t> muted(std::max<std::size_t>(mutedChannels.size(), 1));
    std::copy(mutedChannels.begin(), mutedChannels.end(), muted.begin());
    const std::int32_t result =
        exports_->exportTrack(engine_.get(), refText.constData(), subsong, pathText.constData(),
                              static_cast<float>(amount), muted.data(), static_cast<std::int32_t>(mutedChannels.size()),
                              titleText.constData(), artistText.constData(), albumText.constData());
    if (result != 0) {
        throw error();
    }
}

ExportStatus FfiPlayerCore::exportStatus() {
    exports_->exportStatus(engine_.get(), exportStatus_.data());
    // Read after the status: that call is what refreshes the error text.
    QString message = jsonfields::text(exports_->exportError(engine_.get()));
    return {recordField<std::int32_t>(exportStatus_, 0) != 0,      recordField<std::int32_t>(exportStatus_, 4) != 0,
            recordField<std::int32_t>(exportStatus_, 8) != 0,      recordField<double>(exportStatus_, 16),
            knownDuration(recordField<double>(exportStatus_, 24)), message};
}

void FfiPlayerCore::cancelExport() {
    exports_->exportCancel(engine_.get());
}

void FfiPlayerCore::dispose() {
    engine_.reset();
}
