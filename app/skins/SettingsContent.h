#pragma once

#include "l10n/AppLocalizations.h"

#include <QString>

#include <vector>

class PlayerController;

// The choices the settings dialog of either skin offers, as the controller holds them now.
struct SettingsChoice {
    QString value;
    QString label;
    bool selected = false;
};

// The SoundFont section: the included SoundFont (only when there is one), a custom one, FM synthesis.
struct SoundFontChoices {
    bool included = false;
    QString includedLabel;
    bool includedSelected = false;
    QString customLabel;
    // Only once a custom file is set.
    bool customSelected = false;
    QString fmLabel;
    bool fmSelected = false;
};

// Automatic (""), then one choice per language, each named in its own language.
std::vector<SettingsChoice> languageChoices(const AppLocalizations& texts, const PlayerController& controller);
// Automatic (""), naming the first Sound Canvas, then each available Sound Canvas.
std::vector<SettingsChoice> soundCanvasChoices(const AppLocalizations& texts, const PlayerController& controller);
SoundFontChoices soundFontChoices(const AppLocalizations& texts, const PlayerController& controller);
// The Roland modules that are ready, and what MIDI falls back to.
QString rolandSummaryOf(const AppLocalizations& texts, const PlayerController& controller);
