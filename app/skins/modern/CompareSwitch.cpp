#include "skins/modern/CompareSwitch.h"

#include "l10n/AppLocalizations.h"
#include "skins/Sync.h"
#include "skins/modern/Palette.h"

#include <QHBoxLayout>

namespace modern {

CompareSwitch::CompareSwitch(std::function<void()> toggle, QWidget* parent)
    : Box(Palette::well, Palette::dimBorder, 16.0, parent), toggle_(std::move(toggle)), a_(new Segment(28, 12, {})),
      b_(new Segment(28, 12, {})) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(2);
    a_->setLabel(QStringLiteral("A"));
    b_->setLabel(QStringLiteral("B"));
    row->addWidget(a_);
    row->addWidget(b_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CompareSwitch::sync(const AppLocalizations& texts, bool comparing) {
    a_->setTip(texts.listenOriginal());
    b_->setTip(texts.listenVividtone());
    if (syncField(comparing_, comparing)) {
        a_->setSegmentSelected(comparing);
        b_->setSegmentSelected(!comparing);
        a_->setAction(comparing ? std::function<void()>() : toggle_);
        b_->setAction(comparing ? toggle_ : std::function<void()>());
    }
}

} // namespace modern
