#include "PlaylistView.h"

#include "ColumnHeader.h"
#include "EntryRow.h"
#include "FooterBar.h"
#include "ListActions.h"
#include "MenuSeparator.h"
#include "Palette.h"
#include "ReorderableEntries.h"
#include "TextButton.h"

#include "l10n/L10n.h"
#include "player/PlayerController.h"
#include "skins/SkinText.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

namespace retro {

namespace {

// The button bar over an ink line.
class ButtonBar : public QWidget {
public:
    ButtonBar() {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 8, 12, 10);
        row->setSpacing(8);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(QRect(0, height() - 2, width(), 2), QColor::fromRgba(palette::ink));
    }
};

} // namespace

PlaylistView::PlaylistView(PlayerController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller), play_(new TextButton), enqueue_(new TextButton),
      export_(new TextButton), header_(new ColumnHeader), entries_(new ReorderableEntries), footer_(new FooterBar) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new ButtonBar;
    auto* buttons = static_cast<QHBoxLayout*>(bar->layout());
    buttons->addWidget(play_);
    buttons->addWidget(enqueue_);
    buttons->addStretch(1);
    buttons->addWidget(export_);
    layout->addWidget(bar);
    layout->addWidget(header_);
    layout->addWidget(entries_, 1);
    layout->addWidget(footer_);
}

void PlaylistView::sync(const AppLocalizations& texts, const PlaylistInfo& playlist) {
    PlayerController& controller = controller_;
    const std::int64_t id = playlist.id;
    const std::shared_ptr<const std::vector<Track>> tracks = controller.playlistTracks(id);
    const bool filled = !tracks->empty();

    play_->setLabel(texts.play().toUpper());
    play_->setToolTip(texts.playPlaylistTooltip());
    play_->setAction(filled ? std::function<void()>([&controller, id] { controller.loadPlaylist(id, 0); }) : nullptr);
    enqueue_->setLabel(texts.enqueueButton().toUpper());
    enqueue_->setToolTip(texts.enqueuePlaylistTooltip());
    enqueue_->setAction(
        filled ? std::function<void()>([this, &controller, tracks] { enqueue(this, controller, *tracks); }) : nullptr);
    export_->setLabel(texts.exportM3uShort().toUpper());
    export_->setAction(filled ? std::function<void()>([this, &controller, id, name = playlist.name] {
        exportPlaylist(this, controller, id, name);
    })
                              : nullptr);

    header_->sync(entryColumns(texts));
    const std::optional<int> current = controller.currentIndex();
    const std::vector<Track>& queue = controller.queue();
    const Track* playing = current && *current < static_cast<int>(queue.size()) ? &queue[*current] : nullptr;
    entries_->sync(
        texts, *tracks, [playing, tracks](int i) { return playing && playing->sameEntry((*tracks)[i]); },
        [this, &controller, id, tracks](EntryRow& row, int i) {
            const Track entry = (*tracks)[i];
            row.setTap([&controller, entry] { controller.playNow(entry); });
            row.setEntries([this, &controller, id, entry, i](QMenu& menu) {
                const AppLocalizations& words = l10n(this);
                menu.addAction(words.playNow(), [&controller, entry] { controller.playNow(entry); });
                menu.addAction(words.playPlaylistFromHere(), [&controller, id, i] { controller.loadPlaylist(id, i); });
                menu.addAction(words.addToQueue(), [this, &controller, entry] { enqueue(this, controller, {entry}); });
                menu.addAction(new MenuSeparator(&menu));
                menu.addAction(words.removeFromPlaylist(),
                               [&controller, id, i] { controller.removeFromPlaylist(id, i); });
            });
        },
        [&controller, id](int from, int to) { controller.movePlaylistTrack(id, from, to); },
        texts.emptyPlaylistRetro());
    if (shown_ != id) {
        shown_ = id;
        entries_->toTop();
    }
    footer_->sync(tracksLabel(texts, static_cast<qint64>(tracks->size())));
}

} // namespace retro
