#pragma once

#include "Window.h"

#include <vector>

class AppLocalizations;
class PlayerController;
class QVBoxLayout;

namespace retro {

class InfoRow;

// The track's details as rows of label, dotted leader and value.
class InfoWindow : public Window {
public:
    explicit InfoWindow(PlayerController& controller, QWidget* parent = nullptr);

    void sync(const AppLocalizations& texts);
    const std::vector<InfoRow*>& rows() const { return rows_; }

private:
    PlayerController& controller_;
    QVBoxLayout* column_;
    std::vector<InfoRow*> rows_;
};

} // namespace retro
