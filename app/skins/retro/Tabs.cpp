#include "Tabs.h"

#include "ListActions.h"
#include "Menu.h"
#include "MenuSeparator.h"
#include "NameDialog.h"
#include "Notices.h"
#include "Palette.h"
#include "Tab.h"

#include "l10n/L10n.h"
#include "player/PlayerController.h"
#include "skins/SkinText.h"
#include "skins/Sync.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>

namespace retro {

Tabs::Tabs(PlayerController& controller, Show show, QWidget* parent)
    : QWidget(parent), controller_(controller), show_(std::move(show)), queue_(new Tab(false)),
      library_(new Tab(false)), playlists_(new Tab(true)) {
    setFixedHeight(36);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 2);
    row->setSpacing(0);
    row->addWidget(queue_);
    row->addWidget(library_);
    row->addWidget(playlists_);
    row->addStretch(1);
    connect(queue_, &Tab::clicked, this, [this] { show_(View::queue, std::nullopt); });
    connect(library_, &Tab::clicked, this, [this] { show_(View::library, std::nullopt); });
    connect(playlists_, &Tab::clicked, this,
            [this] { toggleMenu(menu_, playlists_, [this](QMenu& menu) { fillMenu(menu); }); });
}

void Tabs::sync(const AppLocalizations& texts, View view, const std::optional<PlaylistInfo>& playlist) {
    view_ = view;
    playlist_ = playlist ? std::optional(playlist->id) : std::nullopt;
    const std::size_t queued = controller_.queue().size();
    queue_->sync(texts.queue().toUpper(), queued ? std::optional(QString::number(queued)) : std::nullopt,
                 view == View::queue);

    const LibraryBrowser& browser = controller_.browser();
    syncVisible(library_, browser.store() != nullptr);
    const bool busy = browser.scan().running || browser.pendingRoot().has_value();
    library_->sync(texts.library().toUpper() + (busy ? QStringLiteral("…") : QString()), std::nullopt,
                   view == View::library);

    syncVisible(playlists_, controller_.store() != nullptr);
    const bool onPlaylist = view == View::playlist && playlist;
    playlists_->sync(onPlaylist ? playlist->name.toUpper() : texts.playlistsHeading().toUpper(), std::nullopt,
                     onPlaylist);
}

void Tabs::fillMenu(QMenu& menu) {
    const AppLocalizations& texts = l10n(this);
    for (const PlaylistInfo& info : controller_.playlists()) {
        const bool shown = view_ == View::playlist && playlist_ == info.id;
        checkItem(
            menu, shown, info.name, [this, id = info.id] { show_(View::playlist, id); }, QString::number(info.count),
            false);
    }
    if (!controller_.playlists().empty()) {
        menu.addAction(new MenuSeparator(&menu));
    }
    menu.addAction(texts.newPlaylistMenu(), [this] {
        const AppLocalizations& shown = l10n(this);
        // The playlist is made even when the tabs went away meanwhile; only showing it needs them.
        askName(this, shown.create(), shown.newPlaylist(),
                [tabs = QPointer<Tabs>(this), &controller = controller_](const std::optional<QString>& name) {
                    if (!name) {
                        return;
                    }
                    const std::optional<std::int64_t> id = controller.createPlaylist(*name, {});
                    if (id && tabs) {
                        tabs->show_(View::playlist, *id);
                    }
                });
    });
    menu.addAction(texts.importM3uMenu(), [this] {
        controller_.importPlaylist([tabs = QPointer<Tabs>(this)](const std::optional<PlaylistImport>& imported) {
            if (imported && stillShown(tabs)) {
                tabs->show_(View::playlist, imported->id);
                say(tabs, importedPlaylistMessage(l10n(tabs), *imported));
            }
        });
    });
}

void Tabs::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(QRect(0, height() - 2, width(), 2), QColor::fromRgba(palette::ink));
}

} // namespace retro
