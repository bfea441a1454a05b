// The playlists, M3U files and the audio export of PlayerController.
#include "PlayerController.h"

#include "ChannelText.h"
#include "EntryList.h"

#include "l10n/CoreText.h"
#include "skins/SkinText.h"

#include <algorithm>

namespace {

// The engine's own words for an export that stopped before its end.
const QString exportCancelledText = QStringLiteral("esportazione annullata");

// A name the file dialogs of every system accept.
QString cleanFileName(const QString& name) {
    // Each reserved character becomes a dash, so "a/b: c" turns into "a-b- c". Trimming comes
    // last, and a name made of spaces alone ends up empty, which exportPlaylist replaces with a
    // default.
    QString cleaned = name;
    for (QChar reserved : QStringLiteral("/\\:*?\"<>|")) {
        cleaned.replace(reserved, QLatin1Char('-'));
    }
    return cleaned.trimmed();
}

} // namespace

// The given entries go through addEntries into a fresh list, the same route addToPlaylist takes,
// instead of being stored as they came. With no entries the new playlist is left without a
// setEntries call. The playlists are reread even when no id came back.
std::optional<std::int64_t> PlayerController::createPlaylist(const QString& name, const std::vector<Track>& entries) {
    const auto id = withStore([&](LibraryStore& store) {
        const std::int64_t created = store.createPlaylist(name);
        if (!entries.empty()) {
            std::vector<Track> list;
            addEntries(list, entries);
            store.setEntries(created, list);
        }
        return created;
    });
    refreshPlaylists();
    return id;
}

std::optional<std::int64_t> PlayerController::saveQueueAsPlaylist(const QString& name) {
    return createPlaylist(name, queue_);
}

void PlayerController::renamePlaylist(std::int64_t id, const QString& name) {
    withStore([&](LibraryStore& store) { store.renamePlaylist(id, name); });
    refreshPlaylists();
}

void PlayerController::deletePlaylist(std::int64_t id) {
    withStore([&](LibraryStore& store) { store.deletePlaylist(id); });
    refreshPlaylists();
}

std::optional<int> PlayerController::addToPlaylist(std::int64_t id, const std::vector<Track>& tracks) {
    return editPlaylist(id, [&](std::vector<Track>& list) { return addEntries(list, tracks); });
}

void PlayerController::removeFromPlaylist(std::int64_t id, int index) {
    editPlaylist(id, [&](std::vector<Track>& list) {
        if (validIndex(index, list.size())) {
            list.erase(list.begin() + index);
        }
        return true;
    });
}

std::optional<bool> PlayerController::setPlaylistSubsong(std::int64_t id, int index, std::optional<int> subsong) {
    return editPlaylist(id, [&](std::vector<Track>& list) { return setSubsong(list, index, subsong); });
}

void PlayerController::movePlaylistTrack(std::int64_t id, int from, int to) {
    editPlaylist(id, [&](std::vector<Track>& list) { return moveEntry(list, from, to); });
}

// A list is read from the library once and then served from the cache until refreshPlaylists
// clears it. The shared pointer keeps a list alive for a caller that still holds it after that.
// When the read gives no value, an empty list is cached in its place.
std::shared_ptr<const std::vector<Track>> PlayerController::playlistTracks(std::int64_t id) {
    if (auto cached = playlistTracksCache_.find(id); cached != playlistTracksCache_.end()) {
        return cached->second;
    }
    auto tracks = std::make_shared<const std::vector<Track>>(
        withStore([&](LibraryStore& store) { return store.entries(id); }).value_or(std::vector<Track>()));
    playlistTracksCache_.emplace(id, tracks);
    return tracks;
}

// This replaces the whole queue with the playlist's entries, read straight from the library and
// not from the cache. If the read gives no value, the queue and the playing track stay as they
// are.
void PlayerController::loadPlaylist(std::int64_t id, int start) {
    std::optional<std::vector<Track>> entries = withStore([&](LibraryStore& store) { return store.entries(id); });
    if (!entries) {
        return;
    }
    // The engine stops and the index is reset along with the swap, because currentIndex_ is a
    // position in queue_ and would point at an unrelated entry of the new list. The saveQueue
    // below therefore stores "no current entry" until playIndex saves the real one.
    core_->stop();
    queue_ = std::move(*entries);
    currentIndex_.reset();
    details_.reset();
    status_ = CoreStatus();
    saveQueue();
    // An empty list must leave here: std::clamp needs its upper bound to be no lower than its
    // lower one, and size - 1 would be -1. It also needs its own notify, which playIndex otherwise
    // does.
    if (queue_.empty()) {
        notify();
        return;
    }
    // With 3 entries, a start of 7 plays index 2 and a start of -1 plays index 0.
    playIndex(std::clamp(start, 0, static_cast<int>(queue_.size()) - 1));
}

// The chosen path goes through addPaths, so a failed import reports through message_ just as added
// files do. The callback gets an empty value both when nothing was chosen and when the import
// failed.
void PlayerController::importPlaylist(Done<std::optional<PlaylistImport>> done) {
    const embed::ChannelMap arguments = {
        {"message", channelText(texts()->dialogChoosePlaylist())},
        {"single", true},
        {"extensions", channelTexts({QStringLiteral("m3u"), QStringLiteral("m3u8")})},
    };
    askRunner("openFiles", arguments, [this, done = std::move(done)](const embed::ChannelValue& reply) {
        std::optional<PlaylistImport> first;
        if (const QStringList paths = textsOf(reply); !paths.isEmpty()) {
            const AddedFiles added = addPaths(paths);
            if (!added.imports.empty()) {
                first = added.imports.front();
            }
        }
        if (done) {
            done(first);
        }
    });
}

// Without an id, the library's own queue list is exported. When there is no library the dialog is
// not opened at all, and the callback still runs with an empty value.
void PlayerController::exportPlaylist(std::optional<std::int64_t> id, const QString& name,
                                      Done<std::optional<QString>> done) {
    if (!store_) {
        if (done) {
            done(std::nullopt);
        }
        return;
    }
    QString suggested = cleanFileName(name);
    if (suggested.isEmpty()) {
        suggested = QStringLiteral("playlist");
    }
    const embed::ChannelMap arguments = {
        {"name", channelText(suggested + QStringLiteral(".m3u8"))},
        {"message", channelText(texts()->dialogExportPlaylist())},
        {"extensions", channelTexts({QStringLiteral("m3u8")})},
    };
    askRunner("saveFile", arguments, [this, id, done = std::move(done)](const embed::ChannelValue& reply) {
        std::optional<QString> written;
        if (const std::optional<QString> path = textOf(reply)) {
            // The path is returned from inside the store call, so the callback receives it only if
            // exportPlaylist came back without an exception.
            written = withStore([&](LibraryStore& store) {
                store.exportPlaylist(id ? *id : store.queueId(), *path);
                return *path;
            });
            notify();
        }
        if (done) {
            done(written);
        }
    });
}

// A job's name was fixed when its export began and is used until dismissExport drops the job,
// finished or not. A change of track in the meantime doesn't alter it.
QString PlayerController::exportName() const {
    return exportJob_ ? exportJob_->name : playingExportName();
}

QString PlayerController::playingExportName() const {
    if (!currentIndex_) {
        return QStringLiteral("quaverlark");
    }
    // The file name stands in when details are absent or the title is empty. Subsongs count from 0
    // in the engine's status and from 1 in the text, so subsong 2 of a track with 4 is named with
    // number 3. A track with one subsong gets no suffix.
    QString base = details_ && !details_->title.isEmpty() ? details_->title : queue_[*currentIndex_].fileName();
    if (status_.subsongCount > 1) {
        base += QStringLiteral(" (") + texts()->subsongNumber(status_.subsong + 1) + QStringLiteral(")");
    }
    return cleanFileName(base);
}

bool PlayerController::exporting() const {
    // A finished job stays in exportJob_ so its outcome can be shown, so the job's presence alone
    // doesn't mean an export is running.
    return exportJob_ && exportJob_->status.running;
}

// The mp3 flag shapes only the suggested name and the extension filter; startExport is given the
// path without it. The callback runs after a cancelled dialog too.
void PlayerController::chooseExportFile(bool mp3, bool channels, bool vividtone, Finished done) {
    const QString extension = mp3 ? QStringLiteral("mp3") : QStringLiteral("wav");
    const embed::ChannelMap arguments = {
        {"name", channelText(exportName() + '.' + extension)},
        {"message", channelText(texts()->dialogExportTrack())},
        {"extensions", channelTexts({extension})},
    };
    askRunner("saveFile", arguments,
              [this, channels, vividtone, done = std::move(done)](const embed::ChannelValue& reply) {
                  if (const std::optional<QString> path = textOf(reply)) {
                      startExport(*path, channels, vividtone);
                  }
                  if (done) {
                      done();
                  }
              });
}

void PlayerController::startExport(const QString& path, bool channels, bool vividtone) {
    if (!currentIndex_ || exporting()) {
        return;
    }
    const int index = *currentIndex_;
    const Track entry = queue_[index];
    const bool active = status_.state == PlaybackState::playing || status_.state == PlaybackState::paused;
    // The place to return to is noted only for a playing or paused track. One paused at 42.5
    // seconds in subsong 1 is kept as not playing, 42.5 and 1, and resumeAfterExport restores it
    // from there.
    exportResume_.reset();
    if (active) {
        exportResume_ = ExportResume{index, status_.state == PlaybackState::playing, status_.position, status_.subsong};
    }
    // An active track exports the subsong being heard, which may differ from the one its entry
    // names. Otherwise the entry's own choice counts, or the first subsong.
    const int subsong = active ? status_.subsong : entry.subsong.value_or(0);
    const double amount = vividtone && vividtone_ > 0 && !comparing_ ? vividtone_ : 0.0;
    // Solo is folded into the muted list: with 4 channels and only channel 2 soloed, it holds 0, 1
    // and 3. When channels is false the list stays empty and every channel is exported.
    std::vector<int> mutedChannels;
    if (channels) {
        for (int channel = 0; channel < channelCount(); ++channel) {
            if (!channelAudible(channel)) {
                mutedChannels.push_back(channel);
            }
        }
    }
    const auto words = texts();
    const QString name = playingExportName();
    const QString title = details_ && !details_->title.isEmpty() ? details_->title : entry.fileName();
    const QString artist = details_ ? details_->author : QString();
    bool started = false;
    try {
        core_->startExport(entry.ref, path, subsong, amount, mutedChannels, title, artist,
                           trackLocation(*words, entry));
        exportJob_ = ExportJob{path, core_->exportStatus(), name};
        started = true;
        message_.reset();
    } catch (const CoreException& e) {
        // The resume point belongs to an export that never began, so it is dropped.
        exportResume_.reset();
        message_ = words->exportError(coreMessage(*words, e));
    }
    // An export that has already ended by its first status read is never seen running by the poll.
    if (started && !exportJob_->status.running) {
        resumeAfterExport();
    }
    status_ = core_->status();
    notify();
}

// playEntry calls this after the engine's play, whether that succeeded or threw. It settles the
// job without resuming the track that played before the export.
void PlayerController::discardExport() {
    if (!exporting()) {
        return;
    }
    // An export that ended between the last poll and the play keeps its own outcome; one the play
    // ended leaves the engine's slot empty.
    const ExportStatus now = core_->exportStatus();
    if (!now.running && (now.failed || now.cancelled || now.duration || now.position > 0.0)) {
        exportJob_->status = now;
    } else {
        exportJob_->status.running = false;
        exportJob_->status.cancelled = true;
        exportJob_->status.error = exportCancelledText;
    }
    // The user has moved to another track, so the saved place must not bring the old one back.
    exportResume_.reset();
}

// Only the engine is told here. The job's status changes at the next pollExport, which also
// resumes the interrupted track.
void PlayerController::cancelExport() {
    core_->cancelExport();
}

void PlayerController::dismissExport() {
    if (exporting()) {
        return;
    }
    exportJob_.reset();
    notify();
}
