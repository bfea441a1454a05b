#pragma once

#include "core/Track.h"
#include "l10n/AppLocalizations.h"
#include "skins/SubsongChoice.h"

#include <QWidget>

#include <optional>
#include <vector>

namespace retro {

class RadioRow;
class TextField;

// Chooses the subsong of an entry: the whole file, then one option per subsong with its length when
// the count is known; otherwise a number field, which takes whole numbers from 1 and refuses anything
// else, too large ones included. A tap on an option closes with it; Cancel, and a tap outside, with
// none.
class SubsongDialog : public QWidget {
    Q_OBJECT

public:
    using Durations = std::optional<std::vector<std::optional<double>>>;

    SubsongDialog(const AppLocalizations& texts, const Track& track, const Durations& durations, SubsongDone done,
                  QWidget* parent = nullptr);

    // The whole file first, then the subsongs.
    const std::vector<RadioRow*>& options() const { return options_; }
    // Only while the count is unknown.
    TextField* field() const { return field_; }
    void submitNumber();

private:
    void finish(std::optional<SubsongChoice> choice);

    std::vector<RadioRow*> options_;
    TextField* field_ = nullptr;
    SubsongDone done_;
};

void openSubsongDialog(QWidget* context, const Track& track, const SubsongDialog::Durations& durations,
                       SubsongDone done);

} // namespace retro
