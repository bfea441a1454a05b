#include "QueueView.h"

#include "ColumnHeader.h"
#include "EntryRow.h"
#include "FooterBar.h"
#include "ListActions.h"
#include "Menu.h"
#include "MenuSeparator.h"
#include "PlaylistMenuItems.h"
#include "ReorderableEntries.h"
#include "TextButton.h"
#include "Theme.h"

#include "l10n/L10n.h"
#include "player/PlayerController.h"
#include "skins/SkinText.h"
#include "skins/Sync.h"

#include <QVBoxLayout>

namespace retro {

QueueView::QueueView(PlayerController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller), header_(new ColumnHeader), entries_(new ReorderableEntries),
      footer_(new FooterBar), export_(new TextButton), clear_(new TextButton) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header_);
    layout->addWidget(entries_, 1);
    layout->addWidget(footer_);
    footer_->addControl(export_);
    footer_->addControl(clear_);
}

void QueueView::sync(const AppLocalizations& texts) {
    PlayerController& controller = controller_;
    const std::vector<Track>& queue = controller.queue();
    const bool store = controller.store() != nullptr;
    header_->sync(entryColumns(texts));
    const std::optional<int> current = controller.currentIndex();
    entries_->sync(
        texts, queue, [current](int i) { return current == i; },
        [this, &controller, store](EntryRow& row, int i) {
            row.setTap([&controller, i] { controller.playIndex(i); });
            row.setEntries([this, &controller, store, i](QMenu& menu) {
                const AppLocalizations& words = l10n(this);
                menu.addAction(words.play(), [&controller, i] { controller.playIndex(i); });
                if (store && !controller.playlists().empty()) {
                    auto* playlists = new Menu(&menu);
                    styleMenu(*playlists);
                    playlists->setTitle(words.addToPlaylistMenu());
                    playlistMenuItems(*playlists, this, controller, [&controller, i] {
                        const std::vector<Track>& now = controller.queue();
                        return i < static_cast<int>(now.size()) ? std::vector<Track>{now[i]} : std::vector<Track>{};
                    });
                    menu.addMenu(playlists);
                }
                menu.addAction(new MenuSeparator(&menu));
                menu.addAction(words.removeFromQueue(), [&controller, i] { controller.removeTrack(i); });
            });
        },
        [&controller](int from, int to) { controller.moveTrack(from, to); },
        store ? texts.emptyQueueWithLibrary() : texts.emptyQueue());

    footer_->sync(queue.empty() ? texts.emptyList() : tracksLabel(texts, static_cast<qint64>(queue.size())));
    const bool filled = !queue.empty();
    export_->setLabel(texts.exportM3uShort().toUpper());
    syncVisible(export_, store);
    export_->setAction(filled ? std::function<void()>([this, &controller] {
        exportPlaylist(this, controller, std::nullopt, l10n(this).queue());
    })
                              : nullptr);
    clear_->setLabel(texts.clearShort().toUpper());
    clear_->setAction(filled ? std::function<void()>([&controller] { controller.clearQueue(); }) : nullptr);
}

} // namespace retro
