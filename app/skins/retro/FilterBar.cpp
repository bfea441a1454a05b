#include "FilterBar.h"

#include "Menu.h"
#include "MenuSeparator.h"
#include "PopUpMenu.h"
#include "TextButton.h"
#include "TextStyles.h"

#include "l10n/CoreText.h"
#include "l10n/L10n.h"
#include "player/LibraryBrowser.h"
#include "skins/SkinText.h"
#include "skins/Sync.h"
#include "skins/TextView.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace retro {

namespace {

// The first chosen member's name, with " +" and the number of the others when there are more.
QString chosen(const QStringList& set, const QString& all, const std::function<QString(const QString&)>& name) {
    if (set.isEmpty()) {
        return all;
    }
    const QString first = name(set.first());
    return set.size() == 1 ? first : first + QStringLiteral(" +") + QString::number(set.size() - 1);
}

QString formatName(const AppLocalizations& texts, const QString& id) {
    return id.isEmpty() ? texts.unknownFormat() : id;
}

} // namespace

FilterBar::FilterBar(LibraryBrowser& browser, std::function<void()> chooseFolder, QWidget* parent)
    : RuledRow(palette::paper, parent), browser_(browser), platformHeading_(new TextView(silk(11))),
      platforms_(new PopUpMenu([this](QMenu& menu) { fillPlatforms(menu); })), formatHeading_(new TextView(silk(11))),
      formats_(new PopUpMenu([this](QMenu& menu) { fillFormats(menu); })), folder_(new TextButton),
      rescan_(new TextButton), stop_(new TextButton) {
    row()->addWidget(platformHeading_, 0, Qt::AlignVCenter);
    row()->addSpacing(8);
    row()->addWidget(platforms_, 0, Qt::AlignVCenter);
    row()->addSpacing(16);
    row()->addWidget(formatHeading_, 0, Qt::AlignVCenter);
    row()->addSpacing(8);
    formats_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    formats_->setMinimumWidth(0);
    row()->addWidget(formats_, 0, Qt::AlignVCenter);
    row()->addStretch(1);
    row()->addWidget(folder_, 0, Qt::AlignVCenter);
    row()->addSpacing(8);
    row()->addWidget(rescan_, 0, Qt::AlignVCenter);
    row()->addWidget(stop_, 0, Qt::AlignVCenter);
    folder_->setAction(std::move(chooseFolder));
    rescan_->setAction([this] { browser_.rescan(); });
    stop_->setAction([this] { browser_.cancelScan(); });
}

void FilterBar::sync(const AppLocalizations& texts) {
    const LibraryQuery& query = browser_.query();
    platformHeading_->setText(texts.platformHeading());
    formatHeading_->setText(texts.formatHeading());
    const std::vector<LibraryFacet>& facets = browser_.facets().platforms;
    platforms_->setLabel(chosen(query.platforms, texts.allPlatforms(), [&](const QString& id) {
        const auto facet =
            std::find_if(facets.begin(), facets.end(), [&](const LibraryFacet& f) { return f.id == id; });
        return platformLabel(texts, id, facet == facets.end() ? id : facet->name);
    }));
    formats_->setLabel(
        chosen(query.formats, texts.allFormats(), [&](const QString& id) { return formatName(texts, id); }));

    folder_->setLabel(texts.folderButton().toUpper());
    folder_->setToolTip(texts.chooseMusicFolderTooltip());
    rescan_->setLabel(texts.rescan().toUpper());
    rescan_->setToolTip(texts.rescanTooltip());
    stop_->setLabel(texts.stopScan().toUpper());
    stop_->setToolTip(texts.stopScanTooltip());
    const bool scanning = browser_.scan().running || browser_.pendingRoot().has_value();
    syncVisible(rescan_, !scanning);
    syncVisible(stop_, scanning);
}

void FilterBar::refill(QMenu& menu, void (FilterBar::*fill)(QMenu&)) {
    // Later: the entry that was chosen is still running its action.
    QTimer::singleShot(0, &menu, [this, open = QPointer<QMenu>(&menu), fill] {
        if (open) {
            open->clear();
            (this->*fill)(*open);
        }
    });
}

void FilterBar::fillPlatforms(QMenu& menu) {
    const AppLocalizations& texts = l10n(this);
    const QStringList& selected = browser_.query().platforms;
    checkItem(menu, selected.isEmpty(), texts.allPlatforms(), [this, &menu] {
        browser_.setFilters(std::nullopt, QStringList());
        refill(menu, &FilterBar::fillPlatforms);
    });
    menu.addAction(new MenuSeparator(&menu));
    for (const LibraryFacet& facet : browser_.facets().platforms) {
        checkItem(
            menu, selected.contains(facet.id), platformLabel(texts, facet.id, facet.name),
            [this, &menu, id = facet.id] {
                browser_.togglePlatform(id);
                refill(menu, &FilterBar::fillPlatforms);
            },
            formatCount(texts, facet.count));
    }
}

void FilterBar::fillFormats(QMenu& menu) {
    const AppLocalizations& texts = l10n(this);
    const QStringList& selected = browser_.query().formats;
    checkItem(menu, selected.isEmpty(), texts.allFormats(), [this, &menu] {
        browser_.setFilters(QStringList(), std::nullopt);
        refill(menu, &FilterBar::fillFormats);
    });
    menu.addAction(new MenuSeparator(&menu));
    std::vector<LibraryFacet> facets = browser_.facets().formats;
    std::stable_sort(facets.begin(), facets.end(),
                     [](const LibraryFacet& a, const LibraryFacet& b) { return a.count > b.count; });
    for (const LibraryFacet& facet : facets) {
        checkItem(
            menu, selected.contains(facet.id), formatName(texts, facet.id),
            [this, &menu, id = facet.id] {
                browser_.toggleFormat(id);
                refill(menu, &FilterBar::fillFormats);
            },
            formatCount(texts, facet.count));
    }
}

} // namespace retro
