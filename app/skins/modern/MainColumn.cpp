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
    setWide(true);
}

void MainColumn::setWide(bool wide) {
    wide_ = wide;
    if (wide) {
        lower_->setMinimumHeight(160);
        lower_->setMaximumHeight(QWIDGETSIZE_MAX);
        lower_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    } else {
        lower_->setFixedHeight(300);
    }
}

void MainColumn::sync(const AppLocalizations& texts) {
    nowPlaying_->sync(texts);
    scope_->sync(texts);
    vividtone_->sync(texts);
}

} // namespace modern
