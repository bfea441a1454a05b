// The queue, playback, the poll and the channels of PlayerController.
#include "PlayerController.h"

#include "ChannelText.h"
#include "EntryList.h"

#include "l10n/CoreText.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// The oscilloscope frames read at each poll step while playing.
constexpr int scopeFrames = 1024;

// Lowercasing first lets "LIST.M3U8" count as a playlist too.
bool isPlaylistFile(const QString& path) {
    const QString lower = path.toLower();
    return lower.endsWith(QStringLiteral(".m3u")) || lower.endsWith(QStringLiteral(".m3u8"));
}

// Both slash kinds separate pieces, so "a\b/c.mod" gives "c.mod". A path without separators comes
// back whole, as a split yields at least one piece.
QString lastPathPiece(const QString& path) {
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    return path.split(separators).last();
}

// A stopped oscilloscope decays by 0.72 a tick and drops to silence under 0.003; once silent it stays
// the same buffer. A sample that is not a number counts as silence, so the trace still settles.
PlayerController::ScopeBuffer flatten(const PlayerController::ScopeBuffer& samples) {
    // The buffer pointer must not be null, while an empty buffer simply counts as silent. From a
    // peak of 1.0 it takes 18 ticks to fall below 0.003, and the tick after that replaces the
    // samples with zeros.
    const auto heard = [](float sample) { return std::isfinite(sample) ? sample : 0.0F; };
    float peak = 0.0F;
    for (float sample : *samples) {
        peak = std::max(peak, std::abs(heard(sample)));
    }
    if (peak == 0.0F) {
        // Returning the same pointer is what tells refresh that the trace has settled; a fresh
        // buffer of zeros would keep the poll at its faster interval.
        return samples;
    }
    if (peak < 0.003F) {
        return std::make_shared<const std::vector<float>>(samples->size(), 0.0F);
    }
    std::vector<float> faded(samples->size());
    std::transform(samples->begin(), samples->end(), faded.begin(),
                   [&](float sample) { return heard(sample) * 0.72F; });
    return std::make_shared<const std::vector<float>>(std::move(faded));
}

// A new set, with the channel taken out when it was in, else put in.
std::set<int> toggled(const std::set<int>& channels, int channel) {
    std::set<int> result = channels;
    // erase returns how many elements it removed, so 0 means the channel was not in the set.
    if (!result.erase(channel)) {
        result.insert(channel);
    }
    return result;
}

} // namespace

// Playlist files are imported into the library, and other paths are collected as tracks for the
// queue. Exceptions are caught for each path, so one bad file doesn't stop the others.
AddedFiles PlayerController::addPaths(const QStringList& paths) {
    const auto words = texts();
    std::vector<Track> tracks;
    std::vector<PlaylistImport> imports;
    QStringList errors;
    for (const QString& path : paths) {
        if (isPlaylistFile(path)) {
            if (!store_) {
                errors.push_back(words->playlistsUnavailable());
                continue;
            }
            try {
                imports.push_back(store_->importPlaylist(path));
            } catch (const CoreException& e) {
                errors.push_back(coreMessage(*words, e));
            }
            continue;
        }
        try {
            std::vector<Track> found = core_->collect(path);
            tracks.insert(tracks.end(), found.begin(), found.end());
        } catch (const CoreException& e) {
            errors.push_back(lastPathPiece(path) + QStringLiteral(": ") + coreMessage(*words, e));
        }
    }
    if (!imports.empty()) {
        refreshPlaylists();
    }
    message_.reset();
    // A queue the library could not save stays in memory; the message tells of it.
    const int added = enqueue(tracks).value_or(0);
    // The errors wait in a local list until now because enqueue may start a track, and playIndex
    // clears message_ when that succeeds. Whatever message enqueue left is appended as the last
    // line, and a second notify is needed since the text changed after the first.
    if (!errors.isEmpty()) {
        if (message_) {
            errors.push_back(*message_);
        }
        message_ = errors.join('\n');
        notify();
    }
    // The first number is the growth of the queue, or 0 when saving it failed; the second counts
    // the tracks collected from the paths.
    return {added, static_cast<int>(tracks.size()), imports};
}

AddedFiles PlayerController::addChosen(const QStringList& paths) {
    // Nothing chosen (a cancelled dialog, a command line without paths) leaves the message shown.
    return paths.isEmpty() ? AddedFiles{} : addPaths(paths);
}

void PlayerController::openFiles(Done<AddedFiles> done) {
    const embed::ChannelMap arguments = {{"message", channelText(texts()->dialogOpenFiles())}};
    askRunner("openFiles", arguments, [this, done = std::move(done)](const embed::ChannelValue& reply) {
        AddedFiles added = addChosen(textsOf(reply));
        if (done) {
            done(std::move(added));
        }
    });
}

void PlayerController::openInitialFiles(Finished done) {
    askRunner("initialFiles", {}, [this, done = std::move(done)](const embed::ChannelValue& reply) {
        addChosen(textsOf(reply));
        if (done) {
            done();
        }
    });
}

// The number added is measured by the queue's growth, since addEntries decides what enters. An
// empty result means the entries are in the queue but could not be saved.
std::optional<int> PlayerController::enqueue(const std::vector<Track>& tracks) {
    const int before = static_cast<int>(queue_.size());
    addEntries(queue_, tracks);
    const int added = static_cast<int>(queue_.size()) - before;
    const bool saved = added == 0 || saveQueue();
    // The old size is the index of the first new entry: with 3 entries queued and none current,
    // playback starts at index 3. A current entry is left alone, even if it is paused or has
    // ended.
    if (added > 0 && !currentIndex_) {
        playIndex(before);
    } else {
        notify();
    }
    return saved ? std::optional<int>(added) : std::nullopt;
}

// The export is settled only after play, because discardExport reads the status the engine has at
// that point. The exception is passed on so that playIndex can report it.
void PlayerController::playEntry(const Track& entry) {
    // The engine has ended a running export even when the track then fails to open.
    try {
        core_->play(entry.ref);
    } catch (const CoreException&) {
        discardExport();
        throw;
    }
    discardExport();
}

void PlayerController::trackFailed(const Track& entry, const CoreException& error) {
    message_ = entry.fileName() + QStringLiteral(": ") + coreMessage(*texts(), error);
}

// An index outside the queue is ignored, so next() on the last entry changes nothing. A track that
// fails to open remains the current entry, with its details cleared and the error in message_.
void PlayerController::playIndex(int index) {
    if (!validIndex(index, queue_.size())) {
        return;
    }
    currentIndex_ = index;
    const Track entry = queue_[index];
    // Mutes and solos refer to the channels of one track and don't carry over to the next. If
    // opening fails, sentMutes_ stays empty and there are no channels to send.
    muted_ = {};
    soloed_ = {};
    sentMutes_ = {};
    try {
        playEntry(entry);
        // A stored subsong is selected only if the track has it: with 3 subsongs, a stored 5
        // leaves the engine at its own starting subsong.
        if (entry.subsong && *entry.subsong < core_->status().subsongCount) {
            core_->selectSubsong(*entry.subsong);
        }
        details_ = core_->details();
        // One false for each channel records that nothing has been muted in the engine for this
        // track yet.
        sentMutes_.assign(details_->channels.size(), false);
        message_.reset();
    } catch (const CoreException& e) {
        details_.reset();
        trackFailed(entry, e);
    }
    status_ = core_->status();
    saveCurrent();
    notify();
}

void PlayerController::playNow(const Track& track) {
    auto found = std::find_if(queue_.begin(), queue_.end(), [&](const Track& entry) { return entry.sameEntry(track); });
    int index = static_cast<int>(found - queue_.begin());
    // A track not yet queued goes right after the current one: with index 2 current it is inserted
    // at 3. With no current entry it goes to the end.
    if (found == queue_.end()) {
        index = currentIndex_ ? *currentIndex_ + 1 : static_cast<int>(queue_.size());
        queue_.insert(queue_.begin() + index, track);
        saveQueue();
    }
    playIndex(index);
}

void PlayerController::next() {
    if (currentIndex_) {
        playIndex(*currentIndex_ + 1);
    }
}

void PlayerController::previous() {
    if (!currentIndex_) {
        return;
    }
    // At 10 seconds the track restarts; at 1.5 seconds on index 4, index 3 plays. The first entry
    // has nothing before it, so it restarts in either case.
    if (status_.position > 3.0 || *currentIndex_ == 0) {
        seekTo(0.0);
    } else {
        playIndex(*currentIndex_ - 1);
    }
}

void PlayerController::togglePause() {
    switch (status_.state) {
    case PlaybackState::playing:
        core_->setPaused(true);
        refresh();
        break;
    case PlaybackState::paused:
        core_->setPaused(false);
        refresh();
        break;
    case PlaybackState::idle:
    case PlaybackState::ended:
        // An idle or ended player has nothing to unpause, so the current entry is opened anew, or
        // the first one when none is current.
        if (!queue_.empty()) {
            playIndex(currentIndex_.value_or(0));
        }
        break;
    }
}

// A position that is not a finite number is ignored: the engine would restart the track.
void PlayerController::seekTo(double seconds) {
    if (!std::isfinite(seconds)) {
        return;
    }
    core_->seek(std::max(seconds, 0.0));
    refresh();
}

// A step back past the start ends at 0, because seekTo clamps: -10 from second 4 gives 0, not -6.
void PlayerController::seekBy(double delta) {
    seekTo(status_.position + delta);
}

void PlayerController::selectSubsong(int index) {
    if (index >= 0 && index < status_.subsongCount) {
        core_->selectSubsong(index);
        refresh();
    }
}

void PlayerController::refresh() {
    browser_->poll();
    // This precedes the status read because a finished export may start the interrupted track
    // again, and status_ must show that.
    pollExport();
    status_ = core_->status();
    const ScopeBuffer previous = scope_;
    scope_ = status_.state == PlaybackState::playing
                 ? std::make_shared<const std::vector<float>>(core_->scope(scopeFrames))
                 : flatten(scope_);
    if (status_.state == PlaybackState::ended) {
        // An entry that names a subsong plays only that one. Otherwise the track goes through its
        // subsongs first: with 3 of them, 0 leads to 1, then 2, then the next entry.
        if (!currentIndex_ || queue_[*currentIndex_].subsong) {
            advance();
        } else if (status_.subsong + 1 < status_.subsongCount) {
            core_->selectSubsong(status_.subsong + 1);
            // Status is read again so that listeners see the new subsong and not the ended state.
            status_ = core_->status();
        } else {
            advance();
        }
    }
    emit changed();
    // The scope comparison is between pointers, which works because flatten returns its argument
    // once silent. The slower interval waits until playback, fading, export and library scan are
    // all finished.
    const bool still = status_.state != PlaybackState::playing && scope_ == previous && !exporting() &&
                       !browser_->scan().running && !browser_->pendingRoot();
    setPollInterval(still ? restInterval : pollInterval);
}

// After the last entry the engine stops, but currentIndex_ and details_ are kept, so the entry
// remains the current one.
void PlayerController::advance() {
    if (currentIndex_ && validIndex(*currentIndex_ + 1, queue_.size())) {
        playIndex(*currentIndex_ + 1);
        return;
    }
    core_->stop();
    status_ = CoreStatus();
}

void PlayerController::pollExport() {
    if (!exporting()) {
        return;
    }
    exportJob_->status = core_->exportStatus();
    if (!exportJob_->status.running) {
        resumeAfterExport();
    }
}

void PlayerController::resumeAfterExport() {
    // Taking the value out leaves exportResume_ empty, so one export resumes at most once. Nothing
    // is resumed if another entry has become current since.
    const std::optional<ExportResume> resume = std::exchange(exportResume_, std::nullopt);
    if (!resume || resume->index != currentIndex_ || !validIndex(resume->index, queue_.size())) {
        return;
    }
    const Track entry = queue_[resume->index];
    try {
        core_->play(entry.ref);
        if (resume->subsong > 0 && resume->subsong < core_->status().subsongCount) {
            core_->selectSubsong(resume->subsong);
        }
        details_ = core_->details();
        // Unlike playIndex, this keeps the user's mutes and solos. The record is reset to all
        // false for the reopened track, so sendChannelMutes sends each silenced channel again.
        sentMutes_.assign(details_->channels.size(), false);
        sendChannelMutes();
        // A track interrupted within its first second simply starts over. The pause comes last,
        // after the position is restored; both callers read the engine's status afterwards.
        if (resume->position > 1.0) {
            core_->seek(resume->position);
        }
        if (!resume->playing) {
            core_->setPaused(true);
        }
    } catch (const CoreException& e) {
        trackFailed(entry, e);
    }
}

// If the read fails, the former list of playlists stays on show. The cached track lists are
// dropped either way and are read again on demand.
void PlayerController::refreshPlaylists() {
    if (auto list = withStore([](LibraryStore& store) { return store.playlists(); })) {
        playlists_ = std::move(*list);
    }
    playlistTracksCache_.clear();
    notify();
}

// The subsong being heard is recorded only when the track has at least two; otherwise the copy
// carries none.
std::optional<Track> PlayerController::playingEntry() const {
    if (!currentIndex_) {
        return std::nullopt;
    }
    const Track& entry = queue_[*currentIndex_];
    return entry.withSubsong(status_.subsongCount >= 2 ? std::optional(status_.subsong) : std::nullopt);
}

// The library's knowledge comes first, then the status of the playing track, which gives a count
// without durations. Durations are used only if they cover all subsongs: 2 durations for 3
// subsongs give three empty values.
std::optional<std::vector<std::optional<double>>> PlayerController::subsongsOf(const Track& track) {
    if (std::optional<LibraryItem> item = browser_->lookup(track.ref); item && item->subsongs > 0) {
        std::vector<std::optional<double>> durations(item->subsongs);
        if (item->durations.size() >= durations.size()) {
            std::copy_n(item->durations.begin(), durations.size(), durations.begin());
        }
        return durations;
    }
    if (currentIndex_ && queue_[*currentIndex_].ref == track.ref && status_.subsongCount > 0) {
        return std::vector<std::optional<double>>(status_.subsongCount);
    }
    return std::nullopt;
}

// There are three results: false when setSubsong refused, true when the change was saved, and
// empty when it holds in memory but saving failed.
std::optional<bool> PlayerController::setTrackSubsong(int index, std::optional<int> subsong) {
    if (!setSubsong(queue_, index, subsong)) {
        return false;
    }
    const bool saved = saveQueue();
    notify();
    return saved ? std::optional<bool>(true) : std::nullopt;
}

// Callers handle currentIndex_, saving and notifying themselves.
void PlayerController::stopPlayback() {
    core_->stop();
    status_ = CoreStatus();
    details_.reset();
}

void PlayerController::removeTrack(int index) {
    if (!validIndex(index, queue_.size())) {
        return;
    }
    queue_.erase(queue_.begin() + index);
    // Removing the current entry stops playback without moving on to another. Removing an earlier
    // one shifts the index: with 4 current, removing 2 makes it 3, still the same track.
    if (currentIndex_ == index) {
        currentIndex_.reset();
        stopPlayback();
    } else if (currentIndex_ && *currentIndex_ > index) {
        --*currentIndex_;
    }
    saveQueue();
    notify();
}

void PlayerController::moveTrack(int from, int to) {
    if (!moveEntry(queue_, from, to)) {
        return;
    }
    // The index follows its track. Moving 1 to 4 shifts entries 2 to 4 down, so a current 3
    // becomes 2; moving 4 to 1 shifts entries 1 to 3 up, so a current 2 becomes 3.
    if (currentIndex_) {
        const int current = *currentIndex_;
        if (current == from) {
            currentIndex_ = to;
        } else if (current > from && current <= to) {
            currentIndex_ = current - 1;
        } else if (current < from && current >= to) {
            currentIndex_ = current + 1;
        }
    }
    saveQueue();
    notify();
}

void PlayerController::clearQueue() {
    queue_.clear();
    currentIndex_.reset();
    stopPlayback();
    saveQueue();
    notify();
}

bool PlayerController::saveQueue() {
    const bool saved = withStore([&](LibraryStore& store) {
        // The queue's id is fetched at the first save and kept for later ones.
        if (!queueId_) {
            queueId_ = store.queueId();
        }
        store.setEntries(*queueId_, queue_);
    });
    // The index is saved along with the list, since edits to the queue can shift it.
    saveCurrent();
    // Without a library the queue lives in memory only, which is no failure.
    return saved || !store_;
}

void PlayerController::saveCurrent() {
    withSettings([&](SettingsStore& settings) {
        // The value -1 stands for no current entry.
        settings.setSetting(QStringLiteral("app.queue.current"),
                            currentIndex_ ? QString::number(*currentIndex_) : QStringLiteral("-1"));
    });
}

bool PlayerController::channelAudible(int channel) const {
    // Any solo overrides the mutes: a channel both muted and soloed is heard, and one that is
    // neither is silent while another is soloed.
    return soloed_.empty() ? !muted_.contains(channel) : soloed_.contains(channel);
}

int PlayerController::channelCount() const {
    return details_ ? static_cast<int>(details_->channels.size()) : 0;
}

std::vector<bool> PlayerController::unheardChannels() const {
    // The size comes from sentMutes_ so that sendChannelMutes can compare the two lists index by
    // index.
    std::vector<bool> unheard(sentMutes_.size());
    for (std::size_t channel = 0; channel < unheard.size(); ++channel) {
        unheard[channel] = !channelAudible(static_cast<int>(channel));
    }
    return unheard;
}

// What counts is the audible result, not the sets: soloing every channel of a track gives false.
bool PlayerController::channelsChanged() const {
    for (int channel = 0; channel < channelCount(); ++channel) {
        if (!channelAudible(channel)) {
            return true;
        }
    }
    return false;
}

void PlayerController::toggleChannelMute(int channel) {
    if (!validIndex(channel, static_cast<std::size_t>(channelCount()))) {
        return;
    }
    muted_ = toggled(muted_, channel);
    applyChannels();
}

void PlayerController::toggleChannelSolo(int channel) {
    if (!validIndex(channel, static_cast<std::size_t>(channelCount()))) {
        return;
    }
    // Several channels can be soloed at once. When the last solo is taken out, the mutes apply
    // again.
    soloed_ = toggled(soloed_, channel);
    applyChannels();
}

void PlayerController::resetChannels() {
    muted_ = {};
    soloed_ = {};
    applyChannels();
}

void PlayerController::applyChannels() {
    sendChannelMutes();
    notify();
}

// Only differences go to the engine: if channels 0 and 2 should be silent and 0 already is, one
// call is made, for channel 2. The record is then updated to match.
void PlayerController::sendChannelMutes() {
    const std::vector<bool> wanted = unheardChannels();
    for (std::size_t channel = 0; channel < wanted.size(); ++channel) {
        if (wanted[channel] != sentMutes_[channel]) {
            core_->setChannelMuted(static_cast<int>(channel), wanted[channel]);
        }
    }
    sentMutes_ = wanted;
}
