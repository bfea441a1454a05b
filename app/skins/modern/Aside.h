#pragma once

#include "skins/modern/DetailsPanel.h"

#include <QVBoxLayout>
#include <QWidget>

namespace modern {

class QueuePanel;

// The aside column: the queue (which fills the column in the wide layout) and, when asked for, the
// details under it.
class Aside : public QWidget {
public:
    explicit Aside(PlayerController& controller, QWidget* parent = nullptr);

    // fill: the queue takes all the height left; details: the details panel shows.
    void sync(const AppLocalizations& texts, bool fill, bool details);
    DetailsPanel* details() const { return details_; }
    QueuePanel* queue() const { return queue_; }

private:
    QVBoxLayout* column_;
    QueuePanel* queue_;
    DetailsPanel* details_;
};

} // namespace modern
