#pragma once

#include "core/Track.h"
#include "l10n/AppLocalizations.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

// The subsong chooser's answer in both skins: a subsong, or the whole file when it holds none.
struct SubsongChoice {
    std::optional<int> subsong;
};
// Runs once, with the choice or, when the chooser was cancelled, with none.
using SubsongDone = std::function<void(std::optional<SubsongChoice>)>;
// Applies a subsong; false when another entry of the list already has it, none when the library failed.
using SubsongSetter = std::function<std::optional<bool>(std::optional<int>)>;

// One choice of the subsong chooser: the whole file (no subsong) or a subsong, with its length when
// known, selected when it is the entry's own.
struct SubsongOption {
    std::optional<int> subsong;
    QString label;
    QString detail;
    bool selected = false;
};
// The whole file first, then, when the durations are known, one option per subsong.
std::vector<SubsongOption> subsongOptions(const AppLocalizations& texts, const Track& track,
                                          const std::optional<std::vector<std::optional<double>>>& durations);

// The subsong of a number typed from 1, as the chooser's field takes it; none for anything else, too
// large numbers included.
std::optional<int> typedSubsong(const QString& text);

// What a change of an entry's subsong does with the chooser's answer: nothing when cancelled, when the
// entry already has that subsong or when the context is no longer shown; otherwise the setter, and
// `refused` when another entry has it. A library failure is left to the controller's message.
SubsongDone applySubsong(QWidget* context, const Track& track, SubsongSetter setter,
                         std::function<void(QWidget*)> refused);
