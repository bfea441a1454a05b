#pragma once

#include "CoreException.h"
#include "PlayerCore.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

// The engine library behind PlayerCore: one engine handle with its exports bound by name and the
// three buffers the engine writes into, reused by every poll.
class FfiPlayerCore : public PlayerCore {
public:
    // Loads the library, creates the engine at 48000 Hz and binds its exports. Throws CoreException
    // "impossibile aprire il dispositivo audio" when the engine cannot be created, and the loader's
    // std::runtime_error when the library or an export is missing.
    static std::unique_ptr<FfiPlayerCore> open();
    ~FfiPlayerCore() override;

    void play(const QString& ref) override;
    void stop() override;
    void setPaused(bool paused) override;
    void seek(double seconds) override;
    void selectSubsong(int index) override;
    void setVolume(double volume) override;
    void setVividtone(double amount) override;
    void setChannelMuted(int channel, bool muted) override;
    CoreStatus status() override;
    std::vector<float> scope(int frames) override;
    TrackDetails details() override;
    std::vector<Track> collect(const QString& path) override;
    std::vector<Backend> backends() override;
    std::vector<RolandDevice> rolandDevices() override;
    void addRolandRomDirectory(const QString& path) override;
    void setRolandDevice(const QString& name) override;
    void setSoundFont(const QString& path) override;
    QString soundFont() override;
    bool canExportMp3() const override { return canExportMp3_; }
    bool canEmulateRoland() const override { return canEmulateRoland_; }
    void startExport(const QString& ref, const QString& path, int subsong, double amount,
                     const std::vector<int>& mutedChannels, const QString& title, const QString& artist,
                     const QString& album) override;
    ExportStatus exportStatus() override;
    void cancelExport() override;
    void dispose() override;

    // Room of the scope buffer, in stereo frames.
    static constexpr int scopeCapacity = 4096;

private:
    struct Exports;
    struct EngineCloser {
        void (*destroy)(void*);
        void operator()(void* handle) const { destroy(handle); }
    };
    using Engine = std::unique_ptr<void, EngineCloser>;

public:
    // Made by open(): the exports are bound and the engine exists.
    FfiPlayerCore(std::unique_ptr<Exports> exports, Engine engine);

private:
    CoreException error() const;

    std::unique_ptr<Exports> exports_;
    Engine engine_;
    alignas(8) std::array<std::byte, 32> status_{};
    std::array<float, 2 * scopeCapacity> scope_{};
    alignas(8) std::array<std::byte, 32> exportStatus_{};
    bool canExportMp3_ = false;
    bool canEmulateRoland_ = false;
};
