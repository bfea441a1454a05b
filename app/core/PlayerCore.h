#pragma once

#include "Backend.h"
#include "CoreStatus.h"
#include "ExportStatus.h"
#include "RolandDevice.h"
#include "Track.h"
#include "TrackDetails.h"

#include <QString>

#include <vector>

// The engine as the player controller programs against it. Every call runs on the UI thread and
// returns when the engine has done it. A failure the engine reports is a CoreException carrying its
// message; a result of the wrong shape is a DecodeError.
class PlayerCore {
public:
    virtual ~PlayerCore() = default;

    // Stops what plays and plays the reference from its start, unpaused.
    virtual void play(const QString& ref) = 0;
    virtual void stop() = 0;
    virtual void setPaused(bool paused) = 0;
    // Acts only when the track can seek; a failure is not reported.
    virtual void seek(double seconds) = 0;
    // 0-based; an index out of range is ignored; a failure is not reported.
    virtual void selectSubsong(int index) = 0;
    virtual void setVolume(double volume) = 0;
    virtual void setVividtone(double amount) = 0;
    virtual void setChannelMuted(int channel, bool muted) = 0;
    virtual CoreStatus status() = 0;
    // The latest audible stereo frames, interleaved left and right; at most 4096 frames.
    virtual std::vector<float> scope(int frames) = 0;
    virtual TrackDetails details() = 0;
    // The playable tracks in a file, folder or archive, in the engine's order.
    virtual std::vector<Track> collect(const QString& path) = 0;
    virtual std::vector<Backend> backends() = 0;
    virtual std::vector<RolandDevice> rolandDevices() = 0;
    virtual void addRolandRomDirectory(const QString& path) = 0;
    virtual void setRolandDevice(const QString& name) = 0;
    // Empty means no SoundFont.
    virtual void setSoundFont(const QString& path) = 0;
    virtual QString soundFont() = 0;
    // Whether the engine can write MP3 files besides WAV.
    virtual bool canExportMp3() const = 0;
    // Whether the Roland modules the engine lists can ever play; it lists them either way.
    virtual bool canEmulateRoland() const = 0;
    // Stops playback and starts writing the track to the path (WAV or MP3 by its extension).
    virtual void startExport(const QString& ref, const QString& path, int subsong, double amount,
                             const std::vector<int>& mutedChannels, const QString& title, const QString& artist,
                             const QString& album) = 0;
    virtual ExportStatus exportStatus() = 0;
    virtual void cancelExport() = 0;
    // Ends the engine; nothing may be called afterwards.
    virtual void dispose() = 0;
};
