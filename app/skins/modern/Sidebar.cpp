#include "skins/modern/Sidebar.h"

#include "l10n/CoreText.h"
#include "l10n/L10n.h"
#include "player/PlayerController.h"
#include "skins/SkinText.h"
#include "skins/Sync.h"
#include "skins/TextView.h"
#include "skins/modern/Box.h"
#include "skins/modern/Chip.h"
#include "skins/modern/MessageBar.h"
#include "skins/modern/NameDialog.h"
#include "skins/modern/NavItem.h"
#include "skins/modern/OpenFiles.h"
#include "skins/modern/SmallIconButton.h"
#include "skins/modern/SpinningRing.h"
#include "skins/modern/TextStyles.h"
#include "skins/modern/Theme.h"
#include "skins/modern/WrapLayout.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

namespace modern {

namespace {

constexpr int chipHeight = 22;
constexpr int chipPadding = 8;
constexpr int chipGap = 4;

} // namespace

Sidebar::Sidebar(PlayerController& controller, Show show, QWidget* parent)
    : Panel(16, parent), controller_(controller), show_(std::move(show)), heading_(new TextView(label())),
      nowPlaying_(new NavItem(Icon::album, [this] { show_(Section::nowPlaying, std::nullopt); })),
      library_(new NavItem(Icon::library, [this] { show_(Section::library, std::nullopt); })),
      open_(new NavItem(Icon::folder, [this] { openFiles(this, controller_); })), playlistsBlock_(new QWidget),
      playlistsHeading_(new TextView(label())),
      import_(new SmallIconButton(Icon::file, 32, [this] { importPlaylist(); })),
      newPlaylist_(new SmallIconButton(Icon::add, 32, [this] { createPlaylist(); })),
      noPlaylists_(new TextView(sora(13, 400, Palette::labelText), 0)), playlistScroller_(new QScrollArea),
      playlistColumn_(new QWidget), bottomSpace_(new QWidget), backendsHeading_(new TextView(label())) {
    // The playlists' own list takes the height left between the entries and the backends box. Only a
    // window too short even for one of its rows makes the whole column scroll, the box whole at its end.
    auto* scroller = new QScrollArea;
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    // The scroll bar, when there is one, runs in the panel's padding.
    this->column()->setContentsMargins(16, 16, 4, 16);
    column->setContentsMargins(0, 0, 12, 0);
    column->setSpacing(4);
    heading_->setContentsMargins(14, 4, 0, 8);
    column->addWidget(heading_);
    column->addWidget(nowPlaying_);
    column->addWidget(library_);
    column->addWidget(open_);

    auto* block = new QVBoxLayout(playlistsBlock_);
    // The column's spacing lies between the blocks too: 24 px above the playlists, 12 above the box.
    block->setContentsMargins(0, 24 - column->spacing(), 0, 0);
    block->setSpacing(8);
    auto* headingRow = new QHBoxLayout;
    headingRow->setContentsMargins(14, 0, 0, 0);
    headingRow->setSpacing(0);
    headingRow->addWidget(playlistsHeading_, 1, Qt::AlignVCenter);
    headingRow->addWidget(import_);
    headingRow->addWidget(newPlaylist_);
    block->addLayout(headingRow);
    auto* list = new QVBoxLayout(playlistColumn_);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(4);
    noPlaylists_->setContentsMargins(14, 0, 0, 0);
    list->addWidget(noPlaylists_);
    list->addStretch(1);
    styleScrollColumn(*playlistScroller_, playlistColumn_);
    // The list takes the free height, not the height of all its entries, down to one row.
    playlistScroller_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    playlistScroller_->setMinimumHeight(NavItem::rowHeight);
    block->addWidget(playlistScroller_, 1);
    column->addWidget(playlistsBlock_, 1);
    column->addWidget(bottomSpace_, 1);

    column->addSpacing(12 - column->spacing());
    auto* backends = new Box(Palette::well, Palette::dimBorder, 16.0);
    auto* backendColumn = new QVBoxLayout(backends);
    backendColumn->setContentsMargins(14, 12, 14, 14);
    backendColumn->setSpacing(10);
    backendColumn->addWidget(backendsHeading_);
    auto* chips = new QWidget;
    // Close-set chips: the engine has many backends, and the box stays whole on laptop screens.
    backendRow_ = new WrapLayout(chipGap, chipGap, false, chips);
    backendRow_->setContentsMargins(0, 0, 0, 0);
    backendColumn->addWidget(chips);
    column->addWidget(backends);
    styleScrollColumn(*scroller, content);
    this->column()->addWidget(scroller);
}

void Sidebar::sync(const AppLocalizations& texts, Section shown, std::optional<std::int64_t> shownPlaylist) {
    heading_->setText(texts.listenHeading());
    nowPlaying_->setLabel(texts.nowPlaying());
    nowPlaying_->setNavSelected(shown == Section::nowPlaying);

    const LibraryBrowser& browser = controller_.browser();
    const bool library = browser.store() != nullptr;
    syncVisible(library_, library);
    if (library) {
        library_->setLabel(texts.library());
        library_->setNavSelected(shown == Section::library);
        const bool scanning = browser.scan().running || browser.pendingRoot().has_value();
        if (syncField(scanning_, scanning)) {
            library_->setTrailing(scanning ? new SpinningRing(12) : nullptr);
        }
    }
    open_->setLabel(texts.openFiles());

    syncVisible(playlistsBlock_, library);
    syncVisible(bottomSpace_, !library);
    if (library) {
        syncPlaylists(texts, shown, shownPlaylist);
    }
    syncBackends(texts);
}

void Sidebar::syncPlaylists(const AppLocalizations& texts, Section shown, std::optional<std::int64_t> shownPlaylist) {
    playlistsHeading_->setText(texts.playlistsHeading());
    import_->setTooltip(texts.importPlaylistTooltip());
    newPlaylist_->setTooltip(texts.newPlaylist());
    const std::vector<PlaylistInfo>& playlists = controller_.playlists();
    syncVisible(noPlaylists_, playlists.empty());
    noPlaylists_->setText(texts.noPlaylistsModern());

    std::vector<std::int64_t> ids;
    ids.reserve(playlists.size());
    for (const PlaylistInfo& info : playlists) {
        ids.push_back(info.id);
    }
    // The entries are made again only when the list of playlists itself changed.
    if (syncField(playlistIds_, ids)) {
        for (NavItem* item : playlistItems_) {
            delete item;
        }
        playlistItems_.clear();
        auto* list = static_cast<QVBoxLayout*>(playlistColumn_->layout());
        for (const PlaylistInfo& info : playlists) {
            const std::int64_t id = info.id;
            auto* item = new NavItem(Icon::playlist, [this, id] { show_(Section::playlist, id); });
            item->setTrailing(new TextView(mono(12, 400, Palette::labelText)));
            list->insertWidget(list->count() - 1, item);
            playlistItems_.push_back(item);
        }
    }
    for (std::size_t i = 0; i < playlists.size(); ++i) {
        NavItem* item = playlistItems_[i];
        item->setLabel(playlists[i].name);
        item->setNavSelected(shown == Section::playlist && shownPlaylist == playlists[i].id);
        auto* count = static_cast<TextView*>(item->trailing());
        const QString text = formatCount(texts, playlists[i].count);
        if (count->text() != text) {
            count->setText(text);
            count->resize(count->sizeHint());
            item->setTrailing(count);
        }
    }
}

void Sidebar::syncBackends(const AppLocalizations& texts) {
    backendsHeading_->setText(texts.backendsHeading());
    const std::vector<Backend>& backends = controller_.backends();
    // The engine's backends stay the same, so the chips change only with the language.
    if (!syncField(backendsLocale_, texts.localeName()) && backendChips_.size() == backends.size()) {
        return;
    }
    while (backendChips_.size() > backends.size()) {
        delete backendChips_.back();
        backendChips_.pop_back();
    }
    while (backendChips_.size() < backends.size()) {
        auto* chip = new Chip(mono(12, 400, Palette::softText), Palette::raised, chipHeight, chipPadding);
        backendRow_->addWidget(chip);
        backendChips_.push_back(chip);
    }
    for (std::size_t i = 0; i < backends.size(); ++i) {
        backendChips_[i]->setText(backends[i].name);
        // Escaped: the engine's texts show as written.
        backendChips_[i]->setToolTip(QStringLiteral("<qt>") + backendDescription(texts, backends[i]).toHtmlEscaped() +
                                     QStringLiteral("</qt>"));
    }
}

void Sidebar::createPlaylist() {
    const AppLocalizations& texts = l10n(this);
    askName(this, texts.create(), texts.newPlaylist(),
            [this, view = QPointer<Sidebar>(this)](std::optional<QString> name) {
                if (!name || !view) {
                    return;
                }
                if (const std::optional<std::int64_t> id = controller_.createPlaylist(*name)) {
                    show_(Section::playlist, *id);
                }
            });
}

void Sidebar::importPlaylist() {
    controller_.importPlaylist([this, view = QPointer<Sidebar>(this)](const std::optional<PlaylistImport>& imported) {
        if (!imported || !view) {
            return;
        }
        show_(Section::playlist, imported->id);
        notify(this, importedPlaylistMessage(l10n(this), *imported));
    });
}

} // namespace modern
