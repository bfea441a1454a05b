#include "skins/modern/ModernSkin.h"

#include "l10n/L10n.h"
#include "player/FileDrop.h"
#include "player/PlayerController.h"
#include "skins/SeenSync.h"
#include "skins/Sync.h"
#include "skins/modern/Aside.h"
#include "skins/modern/DropOverlay.h"
#include "skins/modern/ErrorBanner.h"
#include "skins/modern/Header.h"
#include "skins/modern/LibraryPanel.h"
#include "skins/modern/MainColumn.h"
#include "skins/modern/MiniPlayer.h"
#include "skins/modern/Palette.h"
#include "skins/modern/PlaylistPanel.h"
#include "skins/modern/Sidebar.h"
#include "skins/modern/Theme.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace modern {

namespace {

constexpr int gap = 20;

} // namespace

ModernSkin::ModernSkin(PlayerController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller), state_(controller, [this] { sync(); }), dropOverlay_(new DropOverlay),
      header_(new Header(controller)), bannerGap_(new QWidget), banner_(new ErrorBanner),
      sidebar_(
          new Sidebar(controller, [this](Section section,
                                         std::optional<std::int64_t> playlist) { state_.show(section, playlist); })),
      widePage_(new QScrollArea), narrowPage_(new QScrollArea), otherPage_(new QWidget),
      miniPlayer_(new MiniPlayer(controller, [this] { state_.show(Section::nowPlaying); })),
      mainColumn_(new MainColumn(controller, [this] { state_.show(Section::library); })),
      aside_(new Aside(controller)) {
    setAutoFillBackground(true);
    setPalette(theme());
    styleToolTips();

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(0);
    column->addWidget(header_);
    bannerGap_->setFixedHeight(12);
    column->addWidget(bannerGap_);
    column->addWidget(banner_);
    column->addSpacing(gap);
    body_ = new QHBoxLayout;
    body_->setSpacing(gap);
    column->addLayout(body_, 1);
    bannerGap_->hide();
    banner_->hide();

    body_->addWidget(sidebar_);
    auto* pages = new QVBoxLayout;
    pages->setContentsMargins(0, 0, 0, 0);
    pages->addWidget(widePage_, 1);
    pages->addWidget(narrowPage_, 1);
    pages->addWidget(otherPage_, 1);
    body_->addLayout(pages, 1);
    body_->addWidget(aside_);

    // A window too short for the card and the lower row's least height scrolls the page instead of
    // crushing them.
    auto* wideInner = new QWidget;
    widePageColumn_ = new QVBoxLayout(wideInner);
    widePageColumn_->setContentsMargins(0, 0, 0, 0);
    styleScrollColumn(*widePage_, wideInner);

    auto* narrowInner = new QWidget;
    narrowColumn_ = new QVBoxLayout(narrowInner);
    narrowColumn_->setContentsMargins(0, 0, 0, 0);
    narrowColumn_->setSpacing(gap);
    styleScrollColumn(*narrowPage_, narrowInner);

    otherColumn_ = new QVBoxLayout(otherPage_);
    otherColumn_->setContentsMargins(0, 0, 0, 0);
    otherColumn_->setSpacing(gap);
    otherColumn_->addWidget(miniPlayer_);
    // The library and playlist panels take the rest of this page.
    otherColumn_->addStretch(1);

    drop_ = new FileDrop(
        controller.messenger(), [this](const QStringList& paths) { state_.dropped(this, paths); }, dropOverlay_,
        content, this);
    new SeenSync(controller, *this, [this] { sync(); });
    arrange();
}

ModernSkin::~ModernSkin() = default;

bool ModernSkin::arrange() {
    const bool wide = width() - 2 * margin >= wideWidth;
    const Section section = state_.shownSection();
    if (arranged_ && wide == wide_ && section == arrangedSection_) {
        return false;
    }
    const bool moved = !arranged_ || wide != wide_;
    wide_ = wide;
    arrangedSection_ = section;
    arranged_ = true;
    if (moved) {
        sidebar_->setFixedWidth(wide ? 232 : 216);
        // Narrow, the queue and the details span the scrolling page.
        if (wide) {
            aside_->setFixedWidth(asideWidth);
        } else {
            aside_->setMinimumWidth(0);
            aside_->setMaximumWidth(QWIDGETSIZE_MAX);
        }
        mainColumn_->setWide(wide);
        widePageColumn_->removeWidget(mainColumn_);
        narrowColumn_->removeWidget(mainColumn_);
        narrowColumn_->removeWidget(aside_);
        body_->removeWidget(aside_);
        if (wide) {
            widePageColumn_->addWidget(mainColumn_);
            body_->addWidget(aside_);
        } else {
            narrowColumn_->addWidget(mainColumn_);
            narrowColumn_->addWidget(aside_);
        }
    }
    const bool now = section == Section::nowPlaying;
    syncVisible(widePage_, now && wide);
    syncVisible(narrowPage_, now && !wide);
    syncVisible(otherPage_, !now);
    syncVisible(aside_, wide || now);
    return true;
}

void ModernSkin::sync() {
    const AppLocalizations& texts = l10n(this);
    header_->sync(texts);
    sidebar_->sync(texts, state_.shownSection(), state_.shownPlaylist());
    const auto& message = controller_.message();
    syncVisible(bannerGap_, message.has_value());
    syncVisible(banner_, message.has_value());
    if (message) {
        banner_->setText(*message);
    }
    dropOverlay_->sync(texts);
    arrange();
    if (arrangedSection_ == Section::nowPlaying) {
        mainColumn_->sync(texts);
    } else {
        miniPlayer_->sync(texts);
    }
    syncOtherPage(texts);
    if (!aside_->isHidden()) {
        aside_->sync(texts, wide_, !wide_ || arrangedSection_ == Section::nowPlaying);
    }
}

void ModernSkin::syncOtherPage(const AppLocalizations& texts) {
    const std::optional<std::int64_t> shownId = state_.shownPlaylist();
    const bool playlist = arrangedSection_ == Section::playlist && shownId.has_value();
    const std::int64_t id = shownId.value_or(0);
    // Another playlist starts a panel of its own.
    if (playlistPanel_ != nullptr && (!playlist || playlistPanel_->playlistId() != id)) {
        delete playlistPanel_;
        playlistPanel_ = nullptr;
    }
    // The library page keeps its search, filters and expanded tracks only while it shows.
    const bool library = arrangedSection_ == Section::library;
    if (libraryPanel_ != nullptr && !library) {
        delete libraryPanel_;
        libraryPanel_ = nullptr;
    }
    if (library && libraryPanel_ == nullptr) {
        libraryPanel_ = new LibraryPanel(controller_);
        otherColumn_->insertWidget(1, libraryPanel_, 1);
    }
    syncStretch(otherColumn_, otherColumn_->count() - 1, playlist || library ? 0 : 1);
    if (library) {
        libraryPanel_->sync(texts);
    }
    if (!playlist) {
        return;
    }
    const auto& playlists = controller_.playlists();
    const auto info =
        std::find_if(playlists.begin(), playlists.end(), [id](const PlaylistInfo& entry) { return entry.id == id; });
    if (playlistPanel_ == nullptr) {
        playlistPanel_ = new PlaylistPanel(controller_, *info);
        otherColumn_->insertWidget(1, playlistPanel_, 1);
    }
    playlistPanel_->sync(texts, *info);
}

void ModernSkin::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    drop_->setGeometry(rect());
    if (arrange() && isVisible()) {
        sync();
    }
}

void ModernSkin::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    sync();
}

// A new catalogue retranslates in place.
void ModernSkin::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange && isVisible()) {
        sync();
    }
}

} // namespace modern
