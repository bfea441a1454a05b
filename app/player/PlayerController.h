#pragma once

#include "AddedFiles.h"
#include "ExportJob.h"
#include "Guarded.h"
#include "LibraryBrowser.h"

#include "core/Backend.h"
#include "core/CoreException.h"
#include "core/CoreStatus.h"
#include "core/LibraryStore.h"
#include "core/PlayerCore.h"
#include "core/PlaylistImport.h"
#include "core/PlaylistInfo.h"
#include "core/RolandDevice.h"
#include "core/SettingsStore.h"
#include "core/Skin.h"
#include "core/SoundFontChoice.h"
#include "core/Track.h"
#include "core/TrackDetails.h"
#include "embed/MethodChannel.h"
#include "l10n/AppLocale.h"
#include "l10n/AppLocalizations.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

class Updates;

// The player's one observable state: the queue and what plays, the channels, subsongs, Vividtone
// amount, settings, playlists and export. Both skins, the tray bridge and the window-icon bridge read
// it and turn every action into one of its operations; it alone calls the engine and, for the player,
// the library. Each operation that changes what is shown ends with changed(), and the 33 ms poll emits
// it at every tick. The poll rests at a slower pace while nothing moves (paused or stopped with the
// trace faded, no export and no library scan) and takes up its pace again at the next change.
//
// Everything runs on the UI thread; engine and library calls are synchronous. The dialog operations
// ask the runner over "quaverlark/files" and complete later on the same thread, with the state as it
// is then; their completion runs only when the runner answered (a failed call is logged and changes
// nothing).
class PlayerController : public QObject {
    Q_OBJECT

public:
    template <typename T> using Done = std::function<void(T)>;
    using Finished = std::function<void()>;

    // The poll's interval while something moves, and while it rests.
    static constexpr int pollInterval = 33;
    static constexpr int restInterval = 250;

    // The store is the settings store too when it implements SettingsStore. The messenger carries
    // the file dialogs and outlives the controller.
    PlayerController(std::unique_ptr<PlayerCore> core, bool miniPlayerAvailable, std::unique_ptr<LibraryStore> store,
                     Updates* updates, embed::BinaryMessenger& messenger, QObject* parent = nullptr);
    ~PlayerController() override;

    PlayerCore& core() const { return *core_; }
    LibraryStore* store() const { return store_.get(); }
    SettingsStore* settings() const { return settings_; }
    embed::BinaryMessenger& messenger() const { return messenger_; }
    const std::vector<Backend>& backends() const { return backends_; }
    Updates* updates() const { return updates_; }
    LibraryBrowser& browser() const { return *browser_; }
    const std::vector<Track>& queue() const { return queue_; }
    std::optional<int> currentIndex() const { return currentIndex_; }
    const CoreStatus& status() const { return status_; }
    const std::optional<TrackDetails>& details() const { return details_; }
    // Interleaved left and right. A new buffer at every poll while sound plays, the same one once a
    // stopped trace has faded out, so a view can tell new samples by the buffer's identity.
    using ScopeBuffer = std::shared_ptr<const std::vector<float>>;
    const ScopeBuffer& scope() const { return scope_; }
    double volume() const { return volume_; }
    double vividtone() const { return vividtone_; }
    // A/B compare: the engine hears amount 0 while vividtone() stays as chosen.
    bool comparing() const { return comparing_; }
    Skin skin() const { return skin_; }
    // "" is automatic.
    const QString& language() const { return language_; }
    const std::optional<QString>& message() const { return message_; }
    const std::vector<PlaylistInfo>& playlists() const { return playlists_; }
    const std::set<int>& muted() const { return muted_; }
    const std::set<int>& soloed() const { return soloed_; }
    // Per channel of the open track, the muted flag last sent to the engine.
    const std::vector<bool>& sentMutes() const { return sentMutes_; }
    const std::vector<RolandDevice>& rolandDevices() const { return rolandDevices_; }
    const QString& romFolder() const { return romFolder_; }
    const QString& rolandDevice() const { return rolandDevice_; }
    const QString& includedSoundFont() const { return includedSoundFont_; }
    SoundFontChoice soundFontChoice() const { return soundFontChoice_; }
    const QString& customSoundFont() const { return customSoundFont_; }
    bool miniPlayerAvailable() const { return miniPlayerAvailable_; }
    bool miniPlayer() const { return miniPlayer_; }
    const QTimer* pollTimer() const { return pollTimer_.get(); }
    const std::optional<ExportJob>& exportJob() const { return exportJob_; }
    const std::optional<ExportResume>& exportResume() const { return exportResume_; }

    AppLocale locale() const;
    // The controller's own texts, in its language setting; the same catalogue while the language stays.
    std::shared_ptr<const AppLocalizations> texts() const;

    // Life.
    void restore();
    // The library's database at `path` could not be opened: the message says so, and that the
    // player goes on without the library, its playlists and the queue.
    void libraryNotOpened(const QString& path);
    void start();
    void dispose();

    // Settings.
    void setVolume(double volume);
    void setVividtone(double amount);
    void toggleVividtoneCompare();
    void setSkin(Skin skin);
    void setLanguage(const QString& code);
    void setMiniPlayer(bool on);
    void setSoundFontChoice(SoundFontChoice choice);
    void setRolandDevice(const QString& name);
    void setRomFolder(const QString& path);
    void chooseSoundFont(Finished done = {});
    void chooseRomFolder(Finished done = {});
    // Completes with the chosen folder; changes nothing itself.
    void chooseFolder(Done<std::optional<QString>> done);
    bool soundFontSupported() const;
    bool rolandSupported() const { return core_->canEmulateRoland() && !rolandDevices_.empty(); }
    // The Sound Canvas modules whose ROMs were found.
    std::vector<RolandDevice> soundCanvases() const;

    // Adding.
    AddedFiles addPaths(const QStringList& paths);
    void openFiles(Done<AddedFiles> done = {});
    void openInitialFiles(Finished done = {});
    // The number of entries added; none when the library failed to save them (the message says so).
    std::optional<int> enqueue(const std::vector<Track>& tracks);

    // Playing.
    void playIndex(int index);
    void playNow(const Track& track);
    void next();
    void previous();
    void togglePause();
    void seekTo(double seconds);
    void seekBy(double delta);
    void selectSubsong(int index);
    // One poll step.
    void refresh();
    void pollExport();
    void resumeAfterExport();
    void refreshPlaylists();
    // The current entry with the subsong that plays, when the track has several.
    std::optional<Track> playingEntry() const;
    // One element per subsong, its duration when known; none when no subsong choice can be offered.
    std::optional<std::vector<std::optional<double>>> subsongsOf(const Track& track);

    // Queue editing. A subsong change is refused (false) when another entry already has it, and
    // gives none when the library failed (the message says so).
    std::optional<bool> setTrackSubsong(int index, std::optional<int> subsong);
    void removeTrack(int index);
    void moveTrack(int from, int to);
    void clearQueue();

    // Channels.
    bool channelAudible(int channel) const;
    bool channelsChanged() const;
    void toggleChannelMute(int channel);
    void toggleChannelSolo(int channel);
    void resetChannels();

    // Playlists.
    std::optional<std::int64_t> createPlaylist(const QString& name, const std::vector<Track>& entries = {});
    std::optional<std::int64_t> saveQueueAsPlaylist(const QString& name);
    void renamePlaylist(std::int64_t id, const QString& name);
    void deletePlaylist(std::int64_t id);
    // Failures give none and leave the message, apart from "nothing new" (0) and "refused" (false).
    std::optional<int> addToPlaylist(std::int64_t id, const std::vector<Track>& tracks);
    void removeFromPlaylist(std::int64_t id, int index);
    std::optional<bool> setPlaylistSubsong(std::int64_t id, int index, std::optional<int> subsong);
    void movePlaylistTrack(std::int64_t id, int from, int to);
    // The same list object until the playlists are read again.
    std::shared_ptr<const std::vector<Track>> playlistTracks(std::int64_t id);
    void loadPlaylist(std::int64_t id, int start = 0);
    void importPlaylist(Done<std::optional<PlaylistImport>> done = {});
    // The queue when id is none. Completes with the written path, or none.
    void exportPlaylist(std::optional<std::int64_t> id, const QString& name, Done<std::optional<QString>> done = {});

    // Export. While an export runs or shows how it ended, the name is the one it began with.
    QString exportName() const;
    bool exporting() const;
    void chooseExportFile(bool mp3, bool channels, bool vividtone, Finished done = {});
    void startExport(const QString& path, bool channels, bool vividtone);
    void cancelExport();
    void dismissExport();

signals:
    void changed();

private:
    // Every change may set something moving, so the poll takes up its pace before the views hear of it.
    void notify() {
        setPollInterval(pollInterval);
        emit changed();
    }
    void setPollInterval(int interval);

    // Runs a group of calls on the target; without a target nothing runs. A CoreException ends the
    // group and becomes the message "library: …"; the result is then none (false for actions without
    // a result).
    template <typename Target, typename Action> auto guard(Target* target, Action&& action) {
        return guarded(target, std::forward<Action>(action), [this](const CoreException& e) { libraryFailed(e); });
    }
    template <typename Action> auto withStore(Action&& action) {
        return guard(store_.get(), std::forward<Action>(action));
    }
    template <typename Action> auto withSettings(Action&& action) {
        return guard(settings_, std::forward<Action>(action));
    }
    // Reads a playlist, changes it and writes it back whole, then reads the playlists again.
    template <typename Change> auto editPlaylist(std::int64_t id, Change&& change) {
        auto result = withStore([&](LibraryStore& store) {
            std::vector<Track> list = store.entries(id);
            auto changed = change(list);
            store.setEntries(id, list);
            return changed;
        });
        refreshPlaylists();
        return result;
    }

    void libraryFailed(const CoreException& error);
    // The export name of the track as it plays now.
    QString playingExportName() const;
    // addPaths for what a dialog or the command line gave; nothing at all changes nothing.
    AddedFiles addChosen(const QStringList& paths);
    void saveSetting(const QString& key, const QString& value);
    void applyVividtone();
    void applySoundFont();
    // Whether the library took the queue.
    bool saveQueue();
    void saveCurrent();
    void advance();
    // Sends the mutes that changed, then notifies.
    void applyChannels();
    // Sends the engine the mutes that differ from those it has.
    void sendChannelMutes();
    int channelCount() const;
    // The muted flag of every channel of the open track that is not audible.
    std::vector<bool> unheardChannels() const;
    void playEntry(const Track& entry);
    void stopPlayback();
    void trackFailed(const Track& entry, const CoreException& error);
    // After a play: the engine drops a running export when playback starts, and the job then ends as
    // cancelled.
    void discardExport();
    // Asks the runner over the files channel; the reply reaches `done` only when the call succeeded.
    void askRunner(const char* method, const embed::ChannelValue& arguments,
                   std::function<void(const embed::ChannelValue&)> done);

    std::unique_ptr<PlayerCore> core_;
    std::unique_ptr<LibraryStore> store_;
    SettingsStore* settings_;
    embed::BinaryMessenger& messenger_;
    embed::MethodChannel files_;
    std::vector<Backend> backends_;
    Updates* updates_;
    std::unique_ptr<LibraryBrowser> browser_;
    std::vector<Track> queue_;
    std::optional<int> currentIndex_;
    CoreStatus status_;
    std::optional<TrackDetails> details_;
    ScopeBuffer scope_ = std::make_shared<const std::vector<float>>();
    double volume_ = 0.8;
    double vividtone_ = 0.0;
    bool comparing_ = false;
    Skin skin_ = Skin::modern;
    QString language_;
    std::optional<QString> message_;
    std::vector<PlaylistInfo> playlists_;
    std::set<int> muted_;
    std::set<int> soloed_;
    std::vector<bool> sentMutes_;
    std::vector<RolandDevice> rolandDevices_;
    QString romFolder_;
    QString rolandDevice_;
    QString includedSoundFont_;
    SoundFontChoice soundFontChoice_ = SoundFontChoice::included;
    QString customSoundFont_;
    bool miniPlayerAvailable_;
    bool miniPlayer_ = false;
    std::unique_ptr<QTimer> pollTimer_;
    std::optional<std::int64_t> queueId_;
    std::map<std::int64_t, std::shared_ptr<const std::vector<Track>>> playlistTracksCache_;
    std::optional<ExportJob> exportJob_;
    std::optional<ExportResume> exportResume_;
    QMetaObject::Connection updatesRelay_;
    mutable std::shared_ptr<const AppLocalizations> texts_;
    mutable QString textsLanguage_;
};

// Minutes and two-digit seconds ("2:05", "02:05" with padMinutes), with no hour field; "--:--" for an
// unknown time.
QString formatTime(std::optional<double> seconds, bool padMinutes = false);
// The whole second formatTime shows; none for an unknown time. Views build their time texts again only
// when it changes.
std::optional<long long> shownSecond(std::optional<double> seconds);
