#pragma once

#include "skins/TextView.h"
#include "skins/modern/Panel.h"

#include <array>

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
};

} // namespace modern
