#include "skins/modern/EmptyState.h"
#include "skins/Sync.h"

#include "l10n/AppLocalizations.h"
#include "player/PlayerController.h"
#include "skins/modern/OpenFiles.h"
#include "skins/modern/TextStyles.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace modern {

EmptyState::EmptyState(PlayerController& controller, std::function<void()> showLibrary, QWidget* parent)
    : QWidget(parent), controller_(controller), title_(new TextView(sora(28, 700))),
      hint_(new TextView(sora(15, 400, Palette::softText), 0)),
      open_(new PillButton(Icon::folder, [this] { openFiles(this, controller_); })),
      library_(new PillButton(Icon::library, std::move(showLibrary))) {
    setFixedHeight(260);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addStretch(1);
    column->addWidget(title_);
    column->addWidget(hint_);
    column->addSpacing(10);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addWidget(open_);
    buttons->addWidget(library_);
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addStretch(1);
}

void EmptyState::sync(const AppLocalizations& texts) {
    title_->setText(texts.nothingPlaying());
    hint_->setText(texts.nothingPlayingHint());
    open_->setLabel(texts.openFiles());
    library_->setLabel(texts.browseLibrary());
    const bool library = controller_.browser().store() != nullptr;
    syncVisible(library_, library);
}

} // namespace modern
