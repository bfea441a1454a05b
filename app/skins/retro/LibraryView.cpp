#include "LibraryView.h"

#include "ColumnHeader.h"
#include "ConfirmDialog.h"
#include "FilterBar.h"
#include "FooterBar.h"
#include "IconMenu.h"
#include "Icons.h"
#include "LibraryToolbar.h"
#include "ListActions.h"
#include "Menu.h"
#include "PixelIcon.h"
#include "PlatformColor.h"
#include "PlaylistMenuItems.h"
#include "RuledRow.h"
#include "ScanProgress.h"
#include "TextButton.h"
#include "TextStyles.h"

#include "l10n/CoreText.h"
#include "l10n/L10n.h"
#include "player/PlayerController.h"
#include "skins/LibraryPlaying.h"
#include "skins/LibraryRows.h"
#include "skins/SkinText.h"
#include "skins/Sync.h"
#include "skins/TextView.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>

namespace retro {

namespace {

const QString separator = QStringLiteral(" \u00b7 ");
constexpr int subsongIndent = 34;

bool scanning(const LibraryBrowser& browser) {
    return browser.scan().running || browser.pendingRoot().has_value();
}

// A column of views centred in the space, each centred in the column's width.
QVBoxLayout* centredColumn(QWidget* owner, int padding) {
    auto* column = new QVBoxLayout(owner);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(0);
    return column;
}

} // namespace

LibraryView::LibraryView(PlayerController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller), unavailable_(new TextView(pixel(16), 0)), emptyLibrary_(new QWidget),
      emptyTitle_(new TextView(pixel(22, palette::ink, std::nullopt, 700), 0)),
      emptyHint_(new TextView(pixel(16, palette::ink, 1.35), 0)), chooseFolder_(new TextButton), main_(new QWidget),
      toolbar_(new LibraryToolbar(controller.browser())),
      filterBar_(new FilterBar(controller.browser(), [this] { chooseRoot(); })), scanProgress_(new ScanProgress),
      error_(new RuledRow(palette::pink)), errorText_(new TextView(pixel(15), 0)), header_(new ColumnHeader),
      emptyBlock_(new QWidget), emptyText_(new TextView(pixel(16), 0)), clearFilters_(new TextButton),
      list_(new LibraryList([this](int row, LibraryList::Part part, QPoint global) { press(row, part, global); },
                            [this](int row, LibraryList::Part part) { return tip(row, part); })),
      footer_(new FooterBar), enqueueAll_(new TextButton),
      addAll_(new IconMenu(icons::addToPlaylist, [this](QMenu& menu) {
          LibraryBrowser& browser = controller_.browser();
          playlistMenuItems(menu, this, controller_, [&browser] { return browser.allTracks(); });
      })) {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    pages_ = new QStackedLayout(this);

    unavailable_->setAlignment(Qt::AlignCenter);
    auto* unavailablePage = new QWidget;
    QVBoxLayout* unavailableColumn = centredColumn(unavailablePage, 24);
    unavailableColumn->addStretch(1);
    unavailableColumn->addWidget(unavailable_);
    unavailableColumn->addStretch(1);
    pages_->addWidget(unavailablePage);

    QVBoxLayout* emptyColumn = centredColumn(emptyLibrary_, 24);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(new PixelIcon(icons::folder, 48, palette::ink), 0, Qt::AlignHCenter);
    emptyColumn->addSpacing(12);
    emptyTitle_->setAlignment(Qt::AlignHCenter);
    emptyColumn->addWidget(emptyTitle_, 0, Qt::AlignHCenter);
    emptyColumn->addSpacing(8);
    // Centred by stretches: an aligned view would not get the height its wrapped lines need.
    emptyHint_->setAlignment(Qt::AlignHCenter);
    emptyHint_->setMaximumWidth(440);
    auto* hintRow = new QHBoxLayout;
    hintRow->addStretch(1);
    hintRow->addWidget(emptyHint_, 100);
    hintRow->addStretch(1);
    emptyColumn->addLayout(hintRow);
    emptyColumn->addSpacing(16);
    emptyColumn->addWidget(chooseFolder_, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    chooseFolder_->setAction([this] { chooseRoot(); });
    pages_->addWidget(emptyLibrary_);

    auto* column = new QVBoxLayout(main_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(toolbar_);
    column->addWidget(filterBar_);
    column->addWidget(scanProgress_);
    error_->row()->addWidget(errorText_, 1);
    column->addWidget(error_);
    column->addWidget(header_);
    QVBoxLayout* emptyBlock = centredColumn(emptyBlock_, 16);
    emptyBlock->addStretch(1);
    emptyText_->setAlignment(Qt::AlignHCenter);
    emptyBlock->addWidget(emptyText_);
    emptyBlock->addSpacing(12);
    emptyBlock->addWidget(clearFilters_, 0, Qt::AlignHCenter);
    emptyBlock->addStretch(1);
    clearFilters_->setAction([this] {
        toolbar_->clearSearch();
        controller_.browser().clearFilters();
    });
    column->addWidget(emptyBlock_, 1);
    column->addWidget(list_, 1);
    footer_->addControl(enqueueAll_);
    footer_->addControl(addAll_);
    column->addWidget(footer_);
    pages_->addWidget(main_);

    // The skin may have synced before this runs, on the same notification.
    connect(&controller.browser(), &LibraryBrowser::changed, this, [this] {
        rowsDirty_ = true;
        if (isVisible() && pages_->currentWidget() == main_) {
            syncRows(l10n(this));
        }
    });
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { checkPaging(); });
    connect(list_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { checkPaging(); });
}

void LibraryView::restart() {
    toolbar_->restart();
    expanded_.clear();
    signature_.reset();
    rowsDirty_ = true;
    list_->verticalScrollBar()->setValue(0);
}

void LibraryView::sync(const AppLocalizations& texts) {
    const LibraryBrowser& browser = controller_.browser();
    if (browser.store() == nullptr) {
        unavailable_->setText(texts.libraryUnavailable());
        pages_->setCurrentWidget(pages_->widget(0));
        return;
    }
    if (browser.root().isEmpty()) {
        emptyTitle_->setText(texts.chooseMusicFolderTitle());
        emptyHint_->setText(texts.chooseMusicFolderModern());
        chooseFolder_->setLabel(texts.chooseFolderButton().toUpper());
        pages_->setCurrentWidget(emptyLibrary_);
        return;
    }
    const LibraryQuery& query = browser.query();
    const QString signature = QStringList{query.folder, query.text, query.platforms.join(QLatin1Char(',')),
                                          query.formats.join(QLatin1Char(','))}
                                  .join(QLatin1Char('|'));
    if (signature_ && *signature_ != signature) {
        QTimer::singleShot(0, list_, [list = list_] { list->verticalScrollBar()->setValue(0); });
    }
    signature_ = signature;
    pages_->setCurrentWidget(main_);
    syncMain(texts);
}

void LibraryView::syncMain(const AppLocalizations& texts) {
    const LibraryBrowser& browser = controller_.browser();
    toolbar_->sync(texts);
    filterBar_->sync(texts);
    const bool busy = scanning(browser);
    syncVisible(scanProgress_, busy);
    if (busy) {
        scanProgress_->sync(texts, browser.scan());
    }
    const std::optional<QString>& error = browser.error();
    syncVisible(error_, error.has_value());
    if (error) {
        errorText_->setText(coreMessage(texts, *error));
    }
    header_->sync({{texts.columnName().toUpper(), {}},
                   {texts.detailsFormat().toUpper(), LibraryDelegate::formatWidth},
                   {texts.detailsDuration().toUpper(), LibraryDelegate::durationWidth},
                   {QString(), LibraryDelegate::actionsWidth}});
    syncFooter(texts);
    syncRows(texts);
}

void LibraryView::syncFooter(const AppLocalizations& texts) {
    LibraryBrowser& browser = controller_.browser();
    const int total = browser.total();
    const auto folders = static_cast<qint64>(browser.folders().size());
    if (browser.searchFailed()) {
        footer_->sync(QString()); // no count rather than a false "0 tracks": the error says why
    } else if (browser.browsing()) {
        QStringList parts;
        if (folders > 0) {
            parts.append(texts.folders(folders));
        }
        if (total > 0 || folders == 0) {
            parts.append(tracksLabel(texts, total));
        }
        footer_->sync(parts.join(separator));
    } else {
        footer_->sync(texts.tracksFound(total));
    }
    enqueueAll_->setLabel(texts.enqueueAll().toUpper());
    enqueueAll_->setToolTip(browser.browsing() ? texts.enqueueFolderTooltip() : texts.enqueueResultsTooltip());
    const bool anything = total > 0 || folders > 0;
    if (anything != enqueueAll_->isEnabled()) {
        enqueueAll_->setAction(anything
                                   ? std::function<void()>([this] { enqueueTracks(controller_.browser().allTracks()); })
                                   : std::function<void()>());
    }
    syncVisible(addAll_, playlistMenuOffered(controller_));
    addAll_->setLabel(texts.addAllToPlaylist());
}

void LibraryView::syncRows(const AppLocalizations& texts) {
    LibraryBrowser& browser = controller_.browser();
    const LibraryPlaying playing(controller_);
    const bool offered = playlistMenuOffered(controller_);
    const bool newLanguage = syncField(rowsLanguage_, texts.localeName());
    if (!rowsDirty_ && !newLanguage && playing.key() == playingKey_ && offered == list_->delegate().playlists()) {
        return;
    }
    rowsDirty_ = false;
    playingKey_ = playing.key();

    const bool filtered = !browser.browsing();
    const bool empty = browser.folders().empty() && browser.items().empty();
    syncVisible(emptyBlock_, empty);
    syncVisible(list_, !empty);
    if (empty) {
        emptyText_->setText(scanning(browser) ? texts.scanningFolder()
                                              : (filtered ? texts.noTracksFound() : texts.noTracksInFolder()));
        clearFilters_->setLabel(texts.clearFilters().toUpper());
        syncVisible(clearFilters_, filtered);
    }

    LibraryRowMakers<LibraryRow> make;
    make.folder = [&](const LibraryFacet& folder) {
        LibraryRow row;
        row.kind = LibraryRow::Kind::folder;
        row.title = folder.name;
        row.format = tracksLabel(texts, folder.count);
        row.archive = looksLikeArchive(folder.name);
        row.folder = folder.name;
        return row;
    };
    make.track = [&](const LibraryItem& item, bool expanded) {
        LibraryRow row;
        row.kind = LibraryRow::Kind::track;
        row.title = item.displayTitle();
        QStringList detail;
        if (!item.author.isEmpty()) {
            detail.append(item.author);
        }
        if (!item.title.isEmpty()) {
            detail.append(item.name);
        }
        if (item.subsongs >= 2) {
            detail.append(texts.subsongs(item.subsongs));
        }
        if (filtered && !item.folder.isEmpty()) {
            detail.append(item.folder);
        }
        row.detail = detail.join(separator);
        row.format = item.formatLabel();
        row.duration = item.duration;
        row.selected = playing.track(item.ref);
        row.subsongs = item.subsongs;
        row.expanded = expanded;
        row.mark = platformColor(item.platform);
        row.track = item.toTrack();
        return row;
    };
    make.subsong = [&](const LibraryItem& item, int i, const std::optional<LibraryItem>& looked) {
        LibraryRow row;
        row.kind = LibraryRow::Kind::subsong;
        row.indent = subsongIndent;
        row.title = i == item.startSubsong && item.startSubsong > 0 ? texts.startSubsongRetro(i + 1)
                                                                    : texts.subsongLabel(i + 1);
        row.duration = subsongDuration(looked, i);
        row.selected = playing.subsong(item.ref, i);
        row.track = item.toTrack(i);
        return row;
    };
    make.more = [&](int left) {
        LibraryRow row;
        row.kind = LibraryRow::Kind::more;
        row.title = texts.moreTracks(left);
        return row;
    };
    std::vector<LibraryModel::Keyed> rows = libraryRows(browser, expanded_, make);
    if (offered != list_->delegate().playlists()) {
        list_->delegate().setPlaylists(offered);
        list_->viewport()->update();
    }
    list_->rows().setRows(std::move(rows));
}

QString LibraryView::tip(int index, LibraryList::Part part) const {
    const AppLocalizations& texts = l10n(this);
    const LibraryRow& row = list_->rows().row(index);
    const bool folder = row.kind == LibraryRow::Kind::folder;
    const bool subsong = row.kind == LibraryRow::Kind::subsong;
    switch (part) {
    case LibraryList::Part::arrow:
        return row.expanded ? texts.hideSubsongs() : texts.showSubsongs(row.subsongs);
    case LibraryList::Part::add:
        if (folder) {
            return texts.enqueueFolder();
        }
        if (subsong) {
            return texts.addSubsongToQueue();
        }
        return row.subsongs >= 2 ? texts.addWholeFileToQueue() : texts.addToQueue();
    case LibraryList::Part::playlist:
        return folder ? texts.addFolderToPlaylist() : subsong ? texts.addSubsongToPlaylist() : texts.addToPlaylist();
    case LibraryList::Part::row:
        break;
    }
    return {};
}

std::vector<Track> LibraryView::rowTracks(const LibraryRow& row) {
    LibraryBrowser& browser = controller_.browser();
    if (row.kind == LibraryRow::Kind::folder) {
        return browser.allTracks(browser.subfolderPath(row.folder));
    }
    return {row.track};
}

void LibraryView::press(int index, LibraryList::Part part, QPoint global) {
    if (index < 0 || index >= list_->rows().rowCount()) {
        return;
    }
    // A copy: the action may change the rows.
    const LibraryRow row = list_->rows().row(index);
    if (row.kind == LibraryRow::Kind::more) {
        return;
    }
    switch (part) {
    case LibraryList::Part::row:
        if (row.kind == LibraryRow::Kind::folder) {
            controller_.browser().openSubfolder(row.folder);
        } else {
            controller_.playNow(row.track);
        }
        break;
    case LibraryList::Part::arrow:
        toggle(row.track.ref);
        break;
    case LibraryList::Part::add:
        enqueueTracks(rowTracks(row));
        break;
    case LibraryList::Part::playlist: {
        auto* menu = new Menu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        playlistMenuItems(*menu, this, controller_, [this, row] { return rowTracks(row); });
        rowMenu_ = menu;
        menu->popup(global);
        break;
    }
    }
}

void LibraryView::toggle(const QString& ref) {
    if (expanded_.erase(ref) == 0) {
        expanded_.emplace(ref, controller_.browser().lookup(ref));
    }
    rowsDirty_ = true;
    syncRows(l10n(this));
}

void LibraryView::enqueueTracks(const std::vector<Track>& tracks) {
    enqueue(this, controller_, tracks);
}

void LibraryView::checkPaging() {
    const LibraryBrowser& browser = controller_.browser();
    if (list_->contentLeft() >= pagingReach) {
        return;
    }
    if (static_cast<int>(browser.items().size()) >= browser.total() || loadPending_) {
        return;
    }
    loadPending_ = true;
    QTimer::singleShot(0, this, [this] {
        loadPending_ = false;
        if (stillShown(this)) {
            controller_.browser().loadMore();
        }
    });
}

void LibraryView::chooseRoot() {
    controller_.chooseFolder([this, view = QPointer<LibraryView>(this)](const std::optional<QString>& path) {
        if (!path || !view) {
            return;
        }
        const QString root = controller_.browser().root();
        if (root.isEmpty() || *path == root) {
            applyRoot(*path);
            return;
        }
        const AppLocalizations& texts = l10n(this);
        confirm(this, texts.change(), texts.changeFolderMessage(baseName(*path), baseName(root)),
                texts.changeFolderTitle(), [this, view, chosen = *path](bool confirmed) {
                    if (confirmed && stillShown(view)) {
                        applyRoot(chosen);
                    }
                });
    });
}

void LibraryView::applyRoot(const QString& path) {
    toolbar_->clearSearch();
    expanded_.clear();
    LibraryBrowser& browser = controller_.browser();
    browser.clearFilters();
    browser.setRoot(path);
}

} // namespace retro
