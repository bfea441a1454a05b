#include "LibraryToolbar.h"

#include "Crumb.h"
#include "IconButton.h"
#include "Icons.h"
#include "PixelIcon.h"
#include "TextField.h"
#include "TextStyles.h"

#include "l10n/L10n.h"
#include "player/LibraryBrowser.h"
#include "skins/SkinText.h"
#include "skins/Sync.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

namespace retro {

namespace {

constexpr int searchWidth = 230;

} // namespace

LibraryToolbar::LibraryToolbar(LibraryBrowser& browser, QWidget* parent)
    : RuledRow(palette::paper, parent), browser_(browser), up_(new IconButton(icons::up, 32)), root_(new Crumb),
      scroller_(new QScrollArea), path_(new QWidget), clear_(new IconButton(icons::cross, 26)),
      search_(new TextField(pixel(15), clear_)) {
    row()->addWidget(up_, 0, Qt::AlignVCenter);
    row()->addSpacing(4);
    row()->addWidget(new PixelIcon(icons::home, 16, palette::ink), 0, Qt::AlignVCenter);
    row()->addSpacing(6);
    row()->addWidget(root_, 0, Qt::AlignVCenter);

    auto* segments = new QHBoxLayout(path_);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    segments->addStretch(1);
    scroller_->setWidget(path_);
    scroller_->setWidgetResizable(true);
    scroller_->setFrameShape(QFrame::NoFrame);
    scroller_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller_->viewport()->setAutoFillBackground(false);
    path_->setAutoFillBackground(false);
    scroller_->setFixedHeight(28);
    // The current folder stays in sight: the row keeps to its end.
    connect(scroller_->horizontalScrollBar(), &QScrollBar::rangeChanged, scroller_,
            [bar = scroller_->horizontalScrollBar()](int, int maximum) { bar->setValue(maximum); });
    row()->addWidget(scroller_, 1, Qt::AlignVCenter);
    row()->addSpacing(12);

    search_->setFixedSize(searchWidth, 32);
    search_->edit()->setText(browser.query().text);
    connect(search_->edit(), &QLineEdit::textEdited, this, [this](const QString& text) { browser_.setText(text); });
    clear_->setAction([this] {
        search_->edit()->clear();
        browser_.setText(QString());
    });
    row()->addWidget(search_, 0, Qt::AlignVCenter);
}

void LibraryToolbar::sync(const AppLocalizations& texts) {
    const QStringList path = browser_.path();
    up_->setLabel(texts.parentFolder());
    if (path.isEmpty() == up_->isEnabled()) {
        up_->setAction(path.isEmpty() ? std::function<void()>() : std::function<void()>([this] {
            QStringList parent = browser_.path();
            parent.removeLast();
            browser_.openFolder(parent.join(QLatin1Char('/')));
        }));
    }
    root_->sync(baseName(browser_.root()),
                path.isEmpty() ? std::function<void()>() : std::function<void()>([this] { browser_.openFolder({}); }));
    if (syncField(shownPath_, path)) {
        auto* row = static_cast<QHBoxLayout*>(path_->layout());
        while (row->count() > 1) {
            QLayoutItem* item = row->takeAt(0);
            delete item->widget();
            delete item;
        }
        segments_.clear();
        for (int i = 0; i < path.size(); ++i) {
            auto* step = new QWidget;
            auto* stepRow = new QHBoxLayout(step);
            stepRow->setContentsMargins(4, 0, 0, 0);
            stepRow->setSpacing(4);
            stepRow->addWidget(new PixelIcon(icons::right, 12, palette::ink), 0, Qt::AlignVCenter);
            auto* crumb = new Crumb;
            stepRow->addWidget(crumb, 0, Qt::AlignVCenter);
            row->insertWidget(row->count() - 1, step);
            segments_.push_back(crumb);
        }
    }
    for (int i = 0; i < path.size(); ++i) {
        const bool current = i == path.size() - 1;
        const QString target = path.mid(0, i + 1).join(QLatin1Char('/'));
        segments_[static_cast<std::size_t>(i)]->sync(
            path[i],
            current ? std::function<void()>() : std::function<void()>([this, target] { browser_.openFolder(target); }));
    }
    search_->setHint(texts.searchShort());
    search_->edit()->setAccessibleName(texts.searchShort());
    clear_->setLabel(texts.clearSearch());
    syncVisible(clear_, !browser_.query().text.isEmpty());
}

void LibraryToolbar::clearSearch() {
    search_->edit()->clear();
}

void LibraryToolbar::restart() {
    search_->edit()->setText(browser_.query().text);
}

std::vector<Crumb*> LibraryToolbar::crumbs() const {
    std::vector<Crumb*> all{root_};
    all.insert(all.end(), segments_.begin(), segments_.end());
    return all;
}

} // namespace retro
