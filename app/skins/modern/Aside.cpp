#include "skins/modern/Aside.h"
#include "skins/Sync.h"

namespace modern {

Aside::Aside(PlayerController& controller, QWidget* parent)
    : QWidget(parent), column_(new QVBoxLayout(this)), queueSlot_(new QWidget), details_(new DetailsPanel(controller)) {
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(20);
    column_->addWidget(queueSlot_, 1);
    column_->addWidget(details_, 0);
}

void Aside::sync(const AppLocalizations& texts, bool fill, bool details) {
    column_->setStretchFactor(queueSlot_, fill ? 1 : 0);
    syncVisible(details_, details);
    if (details) {
        details_->sync(texts);
    }
}

} // namespace modern
