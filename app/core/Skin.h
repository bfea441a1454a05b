#pragma once

#include <QString>

#include <optional>

enum class Skin { modern, retro };

// The stored and sent name of a skin: "modern" or "retro".
QString skinName(Skin skin);
std::optional<Skin> skinFromName(const QString& name);
