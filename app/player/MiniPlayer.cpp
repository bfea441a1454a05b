/*
 * Bridges the player controller and the tray over one method channel. Each change the controller
 * announces leads to update(), which builds a complete snapshot with miniPlayerState() and sends
 * it if it differs from the last one. In the other direction, handle() maps a command's name to a
 * controller operation and returns no state of its own: the result reaches the tray through the
 * controller's next notification. The labels travel inside the snapshot, so a change of language
 * is sent like any other change.
 */
#include "MiniPlayer.h"

#include "ChannelText.h"
#include "EntryList.h"

#include "l10n/LocaleChoice.h"

#include <map>

MiniPlayer::MiniPlayer(PlayerController& controller, embed::BinaryMessenger& messenger, QObject* parent)
    : QObject(parent), controller_(controller), channel_(messenger, "quaverlark/tray") {
    // Every call is answered with success, even one whose name handle() doesn't know and ignores.
    channel_.setMethodCallHandler([this](const embed::MethodCall& call, const embed::MethodResult& result) {
        handle(call);
        result.success();
    });
    connect(&controller_, &PlayerController::changed, this, &MiniPlayer::update);
    update();
}

void MiniPlayer::handle(const embed::MethodCall& call) {
    if (call.method == "togglePause") {
        controller_.togglePause();
    } else if (call.method == "previous") {
        controller_.previous();
    } else if (call.method == "next") {
        controller_.next();
    } else if (call.method == "setVolume") {
        // A number can arrive as a double or as a 32- or 64-bit integer, so each type is tried in
        // turn. Other argument types change nothing. The range is left to the controller: an
        // integer 3 becomes 3.0 there and is clamped to 1.0.
        if (const auto* value = call.arguments.as<double>()) {
            controller_.setVolume(*value);
        } else if (const auto* value32 = call.arguments.as<std::int32_t>()) {
            controller_.setVolume(*value32);
        } else if (const auto* value64 = call.arguments.as<std::int64_t>()) {
            controller_.setVolume(static_cast<double>(*value64));
        }
    }
}

void MiniPlayer::update() {
    embed::ChannelValue state = miniPlayerState(controller_);
    // The controller also notifies on its poll ticks, many times a second, so without this
    // comparison the channel would carry the same map over and over.
    if (lastSent_ && *lastSent_ == state) {
        return;
    }
    lastSent_ = state;
    channel_.invokeMethod("update", state);
}

embed::ChannelValue miniPlayerState(const PlayerController& controller) {
    if (!controller.miniPlayer()) {
        // With this single key, track or volume changes while the mini player is off give equal
        // maps, and nothing is sent.
        return embed::ChannelMap{{"visible", false}};
    }
    const std::vector<Track>& queue = controller.queue();
    const std::optional<int> current = controller.currentIndex();
    const std::optional<TrackDetails>& details = controller.details();
    QString title;
    QString subtitle;
    if (current) {
        const Track& entry = queue[*current];
        // The title falls back to the file name, the subtitle from author to format label. Without
        // details the subtitle stays empty, and without a current entry both do.
        title = details && !details->title.isEmpty() ? details->title : entry.fileName();
        if (details) {
            subtitle = details->author.isEmpty() ? details->formatLabel() : details->author;
        }
    }
    return embed::ChannelMap{
        {"visible", true},
        {"title", channelText(title)},
        {"subtitle", channelText(subtitle)},
        {"playing", controller.status().state == PlaybackState::playing},
        {"canPlay", !queue.empty()},
        {"canPrevious", current.has_value()},
        {"canNext", current && validIndex(*current + 1, queue.size())},
        {"volume", controller.volume()},
        {"skin", channelText(skinName(controller.skin()))},
        {"labels", miniPlayerLabels(*controller.texts())},
    };
}

const embed::ChannelMap& miniPlayerLabels(const AppLocalizations& texts) {
    // The reference returned stays valid because std::map never moves its elements on insertion
    // and nothing here is erased. Access is unlocked, which relies on the UI thread being the only
    // caller.
    static std::map<QString, embed::ChannelMap> cache;
    auto found = cache.find(texts.localeName());
    if (found == cache.end()) {
        embed::ChannelMap labels = {
            {"idle", channelText(texts.miniPlayerIdle())}, {"play", channelText(texts.play())},
            {"pause", channelText(texts.pause())},         {"previous", channelText(texts.miniPlayerPrevious())},
            {"next", channelText(texts.miniPlayerNext())}, {"volume", channelText(texts.volume())},
            {"mute", channelText(texts.miniPlayerMute())}, {"open", channelText(texts.miniPlayerOpen())},
            {"quit", channelText(texts.miniPlayerQuit())},
        };
        found = cache.emplace(texts.localeName(), std::move(labels)).first;
    }
    return found->second;
}

QString miniPlayerOption(const AppLocalizations& texts) {
    return texts.miniPlayerOptionWindows();
}
