#pragma once

#include "l10n/AppLocalizations.h"

#include <QString>

#include <array>

enum class VividtoneEffect { compressor, space, saturation, brilliance, reverb, clipper };

// One effect of the Vividtone chain as the skins show it: a lamp that lights from the amount where the
// effect begins to act up to the amount where it acts fully.
struct VividtoneStage {
    VividtoneEffect effect;
    double start;
    double full;

    QString name(const AppLocalizations& texts) const;
    // The few letters under the stage's meter.
    QString short_(const AppLocalizations& texts) const;
    // How far the stage acts at the amount, 0 to 1.
    double level(double amount) const;
};

// The six stages in effect order.
extern const std::array<VividtoneStage, 6> vividtoneStages;

// The word for an amount: off, light, warm, gritty or Vollux.
QString vividtoneCharacter(const AppLocalizations& texts, double amount);
