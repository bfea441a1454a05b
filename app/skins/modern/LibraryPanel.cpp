#include "skins/modern/LibraryPanel.h"

#include "l10n/CoreText.h"
#include "l10n/L10n.h"
#include "player/PlayerController.h"
#include "skins/LibraryPlaying.h"
#include "skins/LibraryRows.h"
#include "skins/SkinText.h"
#include "skins/Sync.h"
#include "skins/TextView.h"
#include "skins/modern/ConfirmDialog.h"
#include "skins/modern/Crumb.h"
#include "skins/modern/FilterChip.h"
#include "skins/modern/GradientTile.h"
#include "skins/modern/ListActions.h"
#include "skins/modern/Palette.h"
#include "skins/modern/ScanProgress.h"
#include "skins/modern/SmallButton.h"
#include "skins/modern/SmallIconButton.h"
#include "skins/modern/TextField.h"
#include "skins/modern/TextStyles.h"
#include "skins/modern/Theme.h"
#include "skins/modern/WrapLayout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>

#include <algorithm>

namespace modern {

namespace {

const QString separator = QStringLiteral(" \u00b7 ");

// The crumbs fade in over their first pixels at the left edge.
class FadeEdge : public QWidget {
public:
    explicit FadeEdge(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedWidth(14);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QLinearGradient fade(0, 0, width(), 0);
        fade.setColorAt(0, Palette::panel);
        QColor clear = Palette::panel;
        clear.setAlpha(0);
        fade.setColorAt(1, clear);
        painter.fillRect(rect(), fade);
    }
};

// A row of the filters: the heading in a 116 px column, then the chips.
QWidget* filterRow(TextView* heading, WrapLayout** chips) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    heading->setFixedWidth(116);
    // Level with the middle of the first row of chips.
    auto* headingColumn = new QVBoxLayout;
    headingColumn->addSpacing(9);
    headingColumn->addWidget(heading);
    headingColumn->addStretch(1);
    layout->addLayout(headingColumn);
    auto* holder = new QWidget;
    *chips = new WrapLayout(6, 6, false, holder);
    (*chips)->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(holder, 1);
    return row;
}

// Makes as many chips as asked for, reusing those there are.
void resizeChips(std::vector<FilterChip*>& chips, std::size_t count, WrapLayout* row,
                 const std::function<void(std::size_t)>& tap) {
    while (chips.size() > count) {
        delete chips.back();
        chips.pop_back();
    }
    while (chips.size() < count) {
        const std::size_t index = chips.size();
        auto* chip = new FilterChip([tap, index] { tap(index); });
        row->addWidget(chip);
        chips.push_back(chip);
    }
}

} // namespace

LibraryPanel::LibraryPanel(PlayerController& controller, QWidget* parent)
    : Panel(20, parent), controller_(controller), unavailable_(new TextView(sora(14, 400, Palette::mutedText), 0)),
      emptyView_(new QWidget), emptyTitle_(new TextView(sora(20, 700), 0)),
      emptyHint_(new TextView(sora(14, 400, Palette::mutedText), 0)),
      chooseFolder_(new SmallButton(Icon::folder, true, [this] { chooseRoot(); })), mainView_(new QWidget),
      title_(new TextView(sora(22, 700))), rootPath_(new TextView(mono(12))),
      folderButton_(new SmallButton(Icon::folder, false, [this] { chooseRoot(); })),
      rescan_(new SmallButton(Icon::refresh, false, [this] { controller_.browser().rescan(); })),
      stop_(new SmallButton(Icon::stop, false, [this] { controller_.browser().cancelScan(); })),
      scanProgress_(new ScanProgress), error_(new TextView(sora(13, 400, Palette::errorText), 0)),
      clear_(new SmallIconButton(Icon::close, 32,
                                 [this] {
                                     search_->edit()->clear();
                                     controller_.browser().setText(QString());
                                 })),
      platformHeading_(new TextView(label())), formatHeading_(new TextView(label())),
      up_(new SmallIconButton(Icon::arrowUp, 36, {})), crumbScroller_(new QScrollArea), crumbRow_(new QWidget),
      counts_(new TextView(sora(12, 400, Palette::mutedText))),
      enqueueAll_(new SmallButton(Icon::addToQueue, false, {})),
      addAll_(new MenuIconButton(Icon::playlistAdd, 36,
                                 [this] {
                                     LibraryBrowser& browser = controller_.browser();
                                     return playlistMenuItems(this, controller_,
                                                              [&browser] { return browser.allTracks(); });
                                 })),
      emptyBlock_(new QWidget), emptyText_(new TextView(sora(14, 400, Palette::mutedText), 0)),
      clearFilters_(new SmallButton(Icon::close, false,
                                    [this] {
                                        search_->edit()->clear();
                                        controller_.browser().clearFilters();
                                    })),
      list_(new LibraryList(controller.store() != nullptr,
                            [this](int row, LibraryList::Part part, QPoint global) { press(row, part, global); })) {
    auto* pageHost = new QWidget;
    pages_ = new QStackedLayout(pageHost);
    column()->addWidget(pageHost, 1);

    unavailable_->setAlignment(Qt::AlignCenter);
    auto* unavailablePage = new QWidget;
    auto* unavailableColumn = new QVBoxLayout(unavailablePage);
    unavailableColumn->addStretch(1);
    unavailableColumn->addWidget(unavailable_);
    unavailableColumn->addStretch(1);
    pages_->addWidget(unavailablePage);

    auto* emptyColumn = new QVBoxLayout(emptyView_);
    emptyColumn->setSpacing(14);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(new GradientTile(Icon::library, 72), 0, Qt::AlignHCenter);
    emptyTitle_->setAlignment(Qt::AlignHCenter);
    emptyColumn->addWidget(emptyTitle_, 0, Qt::AlignHCenter);
    emptyHint_->setAlignment(Qt::AlignHCenter);
    emptyHint_->setMaximumWidth(460);
    emptyColumn->addWidget(emptyHint_, 0, Qt::AlignHCenter);
    emptyColumn->addSpacing(6);
    emptyColumn->addWidget(chooseFolder_, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    pages_->addWidget(emptyView_);

    auto* main = new QVBoxLayout(mainView_);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(title_);
    titles->addWidget(rootPath_);
    header->addLayout(titles, 1);
    header->addWidget(folderButton_, 0, Qt::AlignVCenter);
    header->addWidget(rescan_, 0, Qt::AlignVCenter);
    header->addWidget(stop_, 0, Qt::AlignVCenter);
    main->addLayout(header);
    main->addWidget(scanProgress_);
    main->addWidget(error_);

    search_ = new TextField(iconLabel(Icon::search, Palette::labelText), clear_);
    search_->edit()->setText(controller.browser().query().text);
    connect(search_->edit(), &QLineEdit::textEdited, this,
            [this](const QString& text) { controller_.browser().setText(text); });
    main->addWidget(search_);

    main->addWidget(filterRow(platformHeading_, &platformRow_));
    main->addWidget(filterRow(formatHeading_, &formatRow_));
    moreFormats_ = new FilterChip([this] {
        showAllFormats_ = !showAllFormats_;
        syncFilters(l10n(this));
    });
    formatRow_->addWidget(moreFormats_);
    moreFormats_->hide();

    auto* location = new QHBoxLayout;
    location->setSpacing(8);
    location->addWidget(up_);
    auto* crumbs = new QHBoxLayout(crumbRow_);
    crumbs->setContentsMargins(0, 0, 0, 0);
    crumbs->setSpacing(2);
    crumbs->addStretch(1);
    crumbScroller_->setWidget(crumbRow_);
    crumbScroller_->setWidgetResizable(true);
    crumbScroller_->setFrameShape(QFrame::NoFrame);
    crumbScroller_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    crumbScroller_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    crumbScroller_->viewport()->setAutoFillBackground(false);
    crumbRow_->setAutoFillBackground(false);
    crumbScroller_->setFixedHeight(32);
    new FadeEdge(crumbScroller_);
    // The current folder stays in sight: the scroller keeps to its end.
    connect(crumbScroller_->horizontalScrollBar(), &QScrollBar::rangeChanged, crumbScroller_,
            [bar = crumbScroller_->horizontalScrollBar()](int, int maximum) { bar->setValue(maximum); });
    location->addWidget(crumbScroller_, 1);
    location->addWidget(counts_, 0, Qt::AlignVCenter);
    location->addWidget(enqueueAll_);
    location->addWidget(addAll_);
    main->addLayout(location);

    auto* emptyBlock = new QVBoxLayout(emptyBlock_);
    emptyBlock->setSpacing(12);
    emptyBlock->addStretch(1);
    emptyText_->setAlignment(Qt::AlignHCenter);
    emptyBlock->addWidget(emptyText_);
    emptyBlock->addWidget(clearFilters_, 0, Qt::AlignHCenter);
    emptyBlock->addStretch(1);
    main->addWidget(emptyBlock_, 1);
    main->addWidget(list_, 1);
    pages_->addWidget(mainView_);

    // The skin may have synced before this runs, on the same notification.
    connect(&controller.browser(), &LibraryBrowser::changed, this, [this] {
        rowsDirty_ = true;
        if (isVisible() && pages_->currentIndex() == 2) {
            syncRows(l10n(this));
        }
    });
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { checkPaging(); });
    connect(list_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { checkPaging(); });
}

void LibraryPanel::sync(const AppLocalizations& texts) {
    const LibraryBrowser& browser = controller_.browser();
    if (browser.store() == nullptr) {
        unavailable_->setText(texts.libraryUnavailable());
        pages_->setCurrentIndex(0);
        return;
    }
    if (browser.root().isEmpty()) {
        emptyTitle_->setText(texts.chooseMusicFolderTitle());
        emptyHint_->setText(texts.chooseMusicFolderModern());
        chooseFolder_->setLabel(texts.chooseFolderButton());
        pages_->setCurrentIndex(1);
        return;
    }
    pages_->setCurrentIndex(2);
    syncMain(texts);
}

void LibraryPanel::syncMain(const AppLocalizations& texts) {
    LibraryBrowser& browser = controller_.browser();
    const bool scanning = browser.scan().running || browser.pendingRoot().has_value();
    title_->setText(texts.library());
    rootPath_->setText(browser.root());
    folderButton_->setLabel(texts.folderButton());
    rescan_->setLabel(texts.rescan());
    rescan_->setTip(texts.rescanTooltip());
    stop_->setLabel(texts.stopScan());
    stop_->setTip(texts.stopScanTooltip());
    syncVisible(rescan_, !scanning);
    syncVisible(stop_, scanning);
    syncVisible(scanProgress_, scanning);
    if (scanning) {
        scanProgress_->sync(texts, browser.scan());
    }
    const std::optional<QString>& error = browser.error();
    syncVisible(error_, error.has_value());
    if (error) {
        error_->setText(coreMessage(texts, *error));
    }
    search_->setHint(texts.searchHint());
    syncAccessibleName(search_->edit(), texts.searchHint());
    clear_->setTooltip(texts.clearSearch());
    syncVisible(clear_, !browser.query().text.isEmpty());

    syncFilters(texts);
    syncLocation(texts);
    syncRows(texts);
}

void LibraryPanel::syncFilters(const AppLocalizations& texts) {
    LibraryBrowser& browser = controller_.browser();
    const LibraryQuery& query = browser.query();
    platformHeading_->setText(texts.platformHeading());
    formatHeading_->setText(texts.formatHeading());

    // A selected filter that no longer matches anything stays visible, with no tracks.
    auto withSelected = [](std::vector<LibraryFacet> facets, const QStringList& selected) {
        for (const QString& id : selected) {
            if (std::none_of(facets.begin(), facets.end(), [&](const LibraryFacet& f) { return f.id == id; })) {
                facets.push_back({id, id, 0});
            }
        }
        return facets;
    };
    const std::vector<LibraryFacet> platforms = withSelected(browser.facets().platforms, query.platforms);
    resizeChips(platformChips_, platforms.size(), platformRow_, [this](std::size_t index) {
        controller_.browser().togglePlatform(platformChips_[index]->property("facet").toString());
    });
    for (std::size_t i = 0; i < platforms.size(); ++i) {
        const LibraryFacet& facet = platforms[i];
        platformChips_[i]->setProperty("facet", facet.id);
        platformChips_[i]->setChip(platformLabel(texts, facet.id, facet.name), formatCount(texts, facet.count),
                                   platformColor(facet.id), query.platforms.contains(facet.id));
    }

    std::vector<LibraryFacet> formats = withSelected(browser.facets().formats, query.formats);
    std::stable_sort(formats.begin(), formats.end(),
                     [](const LibraryFacet& a, const LibraryFacet& b) { return a.count > b.count; });
    std::vector<LibraryFacet> shown;
    int hidden = 0;
    for (std::size_t i = 0; i < formats.size(); ++i) {
        if (showAllFormats_ || i < static_cast<std::size_t>(shownFormats) || query.formats.contains(formats[i].id)) {
            shown.push_back(formats[i]);
        } else {
            ++hidden;
        }
    }
    const bool toggle = hidden > 0 || showAllFormats_;
    // The more or fewer chip stays the last one, and the same one: a poll must not take it away from
    // under a tap.
    if (!formatChips_.empty() && formatChips_.back() == moreFormats_) {
        formatChips_.pop_back();
    }
    if (formatChips_.size() != shown.size()) {
        formatRow_->removeWidget(moreFormats_);
        resizeChips(formatChips_, shown.size(), formatRow_, [this](std::size_t index) {
            controller_.browser().toggleFormat(formatChips_[index]->property("facet").toString());
        });
        formatRow_->addWidget(moreFormats_);
    }
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const LibraryFacet& facet = shown[i];
        formatChips_[i]->setProperty("facet", facet.id);
        formatChips_[i]->setChip(facet.name.isEmpty() ? texts.unknownFormat() : facet.name,
                                 formatCount(texts, facet.count), std::nullopt, query.formats.contains(facet.id));
    }
    syncVisible(moreFormats_, toggle);
    if (toggle) {
        moreFormats_->setChip(showAllFormats_ ? texts.fewerFormats() : texts.moreFormats(hidden), QString(),
                              std::nullopt, false);
        formatChips_.push_back(moreFormats_);
    }
}

void LibraryPanel::syncLocation(const AppLocalizations& texts) {
    LibraryBrowser& browser = controller_.browser();
    const QStringList path = browser.path();
    up_->setTooltip(texts.parentFolder());
    if (path.isEmpty() != up_->inert()) {
        up_->setAction(path.isEmpty() ? std::function<void()>() : std::function<void()>([this] {
            QStringList parent = controller_.browser().path();
            parent.removeLast();
            controller_.browser().openFolder(parent.join(QLatin1Char('/')));
        }));
    }
    const QStringList crumbPath = QStringList{browser.root()} + path;
    if (syncField(crumbPath_, crumbPath)) {
        for (Crumb* crumb : crumbs_) {
            delete crumb;
        }
        crumbs_.clear();
        auto* row = static_cast<QHBoxLayout*>(crumbRow_->layout());
        for (int i = 0; i < crumbPath.size(); ++i) {
            auto* crumb = new Crumb(i == 0, i > 0);
            const bool current = i == crumbPath.size() - 1;
            const QString target = path.mid(0, i).join(QLatin1Char('/'));
            crumb->setCrumb(i == 0 ? baseName(crumbPath[0]) : crumbPath[i],
                            current ? std::function<void()>() : std::function<void()>([this, target] {
                                controller_.browser().openFolder(target);
                            }));
            row->insertWidget(row->count() - 1, crumb);
            crumbs_.push_back(crumb);
        }
    }

    const int total = browser.total();
    const std::size_t folders = browser.folders().size();
    if (browser.searchFailed()) {
        counts_->setText(QString()); // no count rather than a false "0 tracks": the error says why
    } else if (browser.browsing()) {
        QStringList parts;
        if (folders > 0) {
            parts.append(texts.folders(static_cast<qint64>(folders)));
        }
        if (total > 0 || folders == 0) {
            parts.append(tracksLabel(texts, total));
        }
        counts_->setText(parts.join(separator));
    } else {
        counts_->setText(texts.tracksFound(total));
    }
    enqueueAll_->setLabel(texts.enqueueAll());
    enqueueAll_->setTip(browser.browsing() ? texts.enqueueFolderTooltip() : texts.enqueueResultsTooltip());
    const bool anything = total > 0 || folders > 0;
    if (anything == enqueueAll_->inert()) {
        enqueueAll_->setAction(
            anything ? std::function<void()>([this] { enqueue(this, controller_, controller_.browser().allTracks()); })
                     : std::function<void()>());
    }
    syncVisible(addAll_, controller_.store() != nullptr);
    addAll_->setTooltip(texts.addAllToPlaylist());
}

void LibraryPanel::syncRows(const AppLocalizations& texts) {
    LibraryBrowser& browser = controller_.browser();
    if (expandedRoot_ != browser.root()) {
        expanded_.clear();
        expandedRoot_ = browser.root();
    }
    const LibraryPlaying playing(controller_);
    const bool newLanguage = syncField(rowsLanguage_, texts.localeName());
    if (!rowsDirty_ && !newLanguage && playing.key() == playingKey_) {
        return;
    }
    rowsDirty_ = false;
    playingKey_ = playing.key();

    const bool scanning = browser.scan().running || browser.pendingRoot().has_value();
    const bool filtered = !browser.browsing();
    const bool empty = browser.folders().empty() && browser.items().empty();
    syncVisible(emptyBlock_, empty);
    syncVisible(list_, !empty);
    if (empty) {
        emptyText_->setText(scanning ? texts.scanningFolder()
                                     : (filtered ? texts.noTracksFound() : texts.noTracksInFolder()));
        clearFilters_->setLabel(texts.clearFilters());
        syncVisible(clearFilters_, filtered);
    }

    LibraryRowMakers<LibraryRow> make;
    make.folder = [&](const LibraryFacet& folder) {
        LibraryRow row;
        row.kind = LibraryRow::Kind::folder;
        row.title = folder.name;
        row.subLine = tracksLabel(texts, folder.count);
        row.archive = looksLikeArchive(folder.name);
        row.folder = folder.name;
        return row;
    };
    make.track = [&](const LibraryItem& item, bool expanded) {
        LibraryRow row;
        row.kind = LibraryRow::Kind::track;
        row.title = item.displayTitle();
        QStringList sub;
        if (!item.author.isEmpty()) {
            sub.append(item.author);
        }
        if (!item.format.isEmpty() || !item.player.isEmpty()) {
            sub.append(item.formatLabel());
        }
        if (const QString platform = platformLabel(texts, item.platform, item.platformName); !platform.isEmpty()) {
            sub.append(platform);
        }
        if (!item.title.isEmpty()) {
            sub.append(item.name);
        }
        if (filtered && !item.folder.isEmpty()) {
            sub.append(item.folder);
        }
        row.subLine = sub.join(separator);
        row.duration = item.duration ? formatTime(*item.duration) : QString();
        row.playing = playing.track(item.ref);
        row.mark = platformColor(item.platform);
        row.expanded = expanded;
        row.pill = item.subsongs >= 2 ? texts.subsongs(item.subsongs) : QString();
        row.track = item.toTrack();
        return row;
    };
    make.subsong = [&](const LibraryItem& item, int i, const std::optional<LibraryItem>& looked) {
        LibraryRow subsong;
        subsong.kind = LibraryRow::Kind::subsong;
        subsong.title = i == item.startSubsong && item.startSubsong > 0 ? texts.startSubsongLabel(i + 1)
                                                                        : texts.subsongLabel(i + 1);
        if (const std::optional<double> duration = subsongDuration(looked, i)) {
            subsong.duration = formatTime(*duration);
        }
        subsong.playing = playing.subsong(item.ref, i);
        subsong.track = item.toTrack(i);
        return subsong;
    };
    make.more = [&](int left) {
        LibraryRow more;
        more.kind = LibraryRow::Kind::more;
        more.title = texts.moreTracks(left);
        return more;
    };
    std::vector<LibraryModel::Keyed> rows = libraryRows(browser, expanded_, make);
    list_->delegate().setPlaylists(controller_.store() != nullptr);
    list_->rows().setRows(std::move(rows));

    const LibraryQuery& query = browser.query();
    const QString identity = QStringList{query.folder, query.text, query.platforms.join(QLatin1Char('\n')),
                                         query.formats.join(QLatin1Char('\n'))}
                                 .join(QChar(0));
    if (syncField(listIdentity_, identity)) {
        list_->scrollToTop();
    }
}

void LibraryPanel::press(int row, LibraryList::Part part, QPoint global) {
    if (row < 0 || row >= list_->rows().rowCount()) {
        return;
    }
    const LibraryRow entry = list_->rows().row(row);
    LibraryBrowser& browser = controller_.browser();
    switch (part) {
    case LibraryList::Part::row:
        if (entry.kind == LibraryRow::Kind::folder) {
            browser.openSubfolder(entry.folder);
        } else if (entry.kind != LibraryRow::Kind::more) {
            controller_.playNow(entry.track);
        }
        break;
    case LibraryList::Part::pill:
        toggleExpanded(entry.track.ref);
        break;
    case LibraryList::Part::add:
        enqueue(this, controller_,
                entry.kind == LibraryRow::Kind::folder ? browser.allTracks(browser.subfolderPath(entry.folder))
                                                       : std::vector<Track>{entry.track});
        break;
    case LibraryList::Part::playlist: {
        QMenu* menu = makeMenu(rowPlaylistEntries(row), this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(global);
        break;
    }
    }
}

std::vector<MenuEntry> LibraryPanel::rowPlaylistEntries(int row) {
    const LibraryRow entry = list_->rows().row(row);
    LibraryBrowser& browser = controller_.browser();
    if (entry.kind == LibraryRow::Kind::folder) {
        const QString path = browser.subfolderPath(entry.folder);
        return playlistMenuItems(this, controller_, [&browser, path] { return browser.allTracks(path); });
    }
    return playlistMenuItems(this, controller_, [track = entry.track] { return std::vector<Track>{track}; });
}

void LibraryPanel::toggleExpanded(const QString& ref) {
    if (expanded_.erase(ref) == 0) {
        expanded_.emplace(ref, controller_.browser().lookup(ref));
    }
    rowsDirty_ = true;
    syncRows(l10n(this));
}

void LibraryPanel::checkPaging() {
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
        if (isVisible()) {
            controller_.browser().loadMore();
        }
    });
}

void LibraryPanel::chooseRoot() {
    controller_.chooseFolder([this, view = QPointer<LibraryPanel>(this)](std::optional<QString> path) {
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
                    if (confirmed && view) {
                        applyRoot(chosen);
                    }
                });
    });
}

void LibraryPanel::applyRoot(const QString& path) {
    search_->edit()->clear();
    expanded_.clear();
    LibraryBrowser& browser = controller_.browser();
    browser.clearFilters();
    browser.setRoot(path);
}

} // namespace modern
