#include "skins/modern/MainColumn.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace modern {

MainColumn::MainColumn(PlayerController& controller, std::function<void()> showLibrary, QWidget* parent)
    : QWidget(parent), nowPlaying_(new NowPlaying(controller, std::move(showLibrary))), lower_(new QWidget),
      scope_(new ScopePanel(controller)), vividtone_(new VividtonePanel(controller)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    column->addWidget(nowPlaying_);
    column->addWidget(lower_, 1);
    auto* row = new QHBoxLayout(lower_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(20);
    row->addWidget(scope_, 1);
    vividtone_->setFixedWidth(340);
    row->addWidget(vividtone_);
    // The panels take the row's height; what they would like counts for nothing, so the page's height
    // for its width is the card's and the row's least height, and a page that fits does not scroll.
    for (QWidget* panel : {static_cast<QWidget*>(scope_), static_cast<QWidget*>(vividtone_)}) {
        panel->setSizePolicy(panel->sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
    }
    setWide(true);
}

void MainColumn::setWide(bool wide) {
    wide_ = wide;
    if (wide) {
        // Short of this the knob and the traces are too small to read; the page scrolls instead.
        lower_->setMinimumHeight(leastLowerHeight);
        lower_->setMaximumHeight(QWIDGETSIZE_MAX);
        lower_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    } else {
        lower_->setFixedHeight(narrowLowerHeight);
    }
}

void MainColumn::sync(const AppLocalizations& texts) {
    nowPlaying_->sync(texts);
    scope_->sync(texts);
    vividtone_->sync(texts);
}

} // namespace modern
