#pragma once

#include "core/TrackDetails.h"
#include "skins/TextView.h"
#include "skins/modern/Panel.h"

#include <array>
#include <optional>
#include <utility>

class AppLocalizations;
class PlayerController;

namespace modern {

// The playing track's details: format, replayer, backend, file, packers, subsongs and duration.
class DetailsPanel : public Panel {
public:
    explicit DetailsPanel(PlayerController& controller, QWidget* parent = nullptr);

    void sync(const AppLocalizations& texts);
    // The value shown in each row, or nothing while no details are known.
    QStringList values() const;
    const QString& emptyText() const { return empty_->text(); }

private:
    PlayerController& controller_;
    TextView* title_;
    TextView* empty_;
    QWidget* rows_;
    std::array<TextView*, 7> labels_{};
    std::array<TextView*, 7> values_{};
    // The language and details shown: the poll changes neither.
    std::optional<std::pair<QString, std::optional<TrackDetails>>> shown_;
};

} // namespace modern
