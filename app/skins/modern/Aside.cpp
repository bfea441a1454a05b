#include "skins/modern/Aside.h"
#include "skins/Sync.h"
#include "skins/modern/QueuePanel.h"

namespace modern {

Aside::Aside(PlayerController& controller, QWidget* parent)
    : QWidget(parent), column_(new QVBoxLayout(this)), queue_(new QueuePanel(controller, true)),
      details_(new DetailsPanel(controller)) {
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(20);
    column_->addWidget(queue_, 1);
    column_->addWidget(details_, 0);
}

void Aside::sync(const AppLocalizations& texts, bool fill, bool details) {
    queue_->setExpand(fill);
    syncStretch(column_, column_->indexOf(queue_), fill ? 1 : 0);
    queue_->sync(texts);
    syncVisible(details_, details);
    if (details) {
        details_->sync(texts);
    }
}

} // namespace modern
