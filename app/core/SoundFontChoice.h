#pragma once

#include <QString>

#include <optional>

// included: the SoundFont the engine reported at start-up; custom: the listener's own file (the
// included one when none is set); fm: no SoundFont at all.
enum class SoundFontChoice { included, custom, fm };

// The stored name of a choice: its identifier.
QString soundFontChoiceName(SoundFontChoice choice);
std::optional<SoundFontChoice> soundFontChoiceFromName(const QString& name);
