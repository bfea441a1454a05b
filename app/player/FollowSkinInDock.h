#pragma once

#include "PlayerController.h"

#include "embed/BinaryMessenger.h"

// Keeps the window icon in step with the skin: sends "setSkin" on "quaverlark/icon" at once and
// again whenever the controller's skin changes. The registration ends with the controller; the
// messenger outlives it.
void followSkinInDock(PlayerController& controller, embed::BinaryMessenger& messenger);
