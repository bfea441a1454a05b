#pragma once

#include "PlayerController.h"

#include "embed/ChannelValue.h"
#include "embed/MethodChannel.h"
#include "l10n/AppLocalizations.h"

#include <QObject>
#include <QString>

#include <optional>

// The tray mini player's side in the application, on "quaverlark/tray": it sends the runner the
// player's state whenever that differs from the state last sent, and turns the tray menu's commands
// into the controller's operations. UI thread only; the controller and the messenger outlive it.
class MiniPlayer : public QObject {
    Q_OBJECT

public:
    // Sends the first state at once.
    MiniPlayer(PlayerController& controller, embed::BinaryMessenger& messenger, QObject* parent = nullptr);

    // Runs at every notification of the controller.
    void update();
    const std::optional<embed::ChannelValue>& lastSent() const { return lastSent_; }

private:
    void handle(const embed::MethodCall& call);

    PlayerController& controller_;
    embed::MethodChannel channel_;
    std::optional<embed::ChannelValue> lastSent_;
};

// The map "update" carries: {"visible": false} while the mini player is off.
embed::ChannelValue miniPlayerState(const PlayerController& controller);

// The tray's labels in the catalogue's language, built once per language.
const embed::ChannelMap& miniPlayerLabels(const AppLocalizations& texts);

// The settings dialogs' label of the mini-player option.
QString miniPlayerOption(const AppLocalizations& texts);
