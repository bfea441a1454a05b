#include "RetroSkin.h"

#include "BrowserWindow.h"
#include "DropOverlay.h"
#include "ExportDialog.h"
#include "HelloWindow.h"
#include "InfoWindow.h"
#include "MenuBar.h"
#include "Notices.h"
#include "NowPlayingWindow.h"
#include "OutputWindow.h"
#include "ScopeWindow.h"
#include "Scrollbar.h"
#include "SettingsDialog.h"
#include "Theme.h"
#include "UpdateDialog.h"
#include "VividtoneWindow.h"

#include "l10n/L10n.h"
#include "player/FileDrop.h"
#include "player/PlayerController.h"
#include "skins/SeenSync.h"
#include "skins/Sync.h"
#include "update/Updates.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace retro {

namespace {

// Shadows reach into the gaps and margins on the right and below, so layouts count from the boxes.
constexpr int shadow = Window::shadowOffset;
constexpr int spacing = RetroSkin::gap - shadow;

QVBoxLayout* column(QWidget* owner = nullptr) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// A scrolling page of the desk: the desk colour shows through it.
void desk(QScrollArea& page, QWidget* inner) {
    page.setWidget(inner);
    page.setWidgetResizable(true);
    page.setFrameShape(QFrame::NoFrame);
    page.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    page.viewport()->setAutoFillBackground(false);
    inner->setAutoFillBackground(false);
}

// A window that takes the height left in its column, down to the least height. What its content would
// like counts for nothing: the desk's height for its width is that of the windows at their own heights
// and the filling ones at their least, so a desk that fits does not scroll.
void fill(Window* window, int least) {
    window->setMinimumHeight(least + shadow);
    window->child()->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
}

void unfix(QWidget* window) {
    window->setMinimumHeight(0);
    window->setMaximumHeight(QWIDGETSIZE_MAX);
}

} // namespace

RetroSkin::RetroSkin(PlayerController& controller, QWidget* parent, std::chrono::milliseconds noticeTime)
    : QWidget(parent), controller_(controller), state_(
                                                    controller, this, [this] { sync(); }, noticeTime),
      dropOverlay_(new DropOverlay), menuBar_(new MenuBar(controller, {[this] { showExport(this, controller_); }, [this] { showSettings(this, controller_); },
                                        [this](bool check) {
                                            if (Updates* updates = controller_.updates()) {
                                                showUpdates(this, *updates, check);
                                            }
                                        }})),
      nowPlaying_(new NowPlayingWindow(controller)),
      browser_(
          new BrowserWindow(controller, [this](View view, std::optional<std::int64_t> id) { state_.show(view, id); })),
      scope_(new ScopeWindow(controller)), info_(new InfoWindow(controller)),
      vividtone_(new VividtoneWindow(controller)), output_(new OutputWindow(controller)),
      hello_(new HelloWindow(controller)), widePage_(new QScrollArea), narrowPage_(new QScrollArea) {
    setAutoFillBackground(true);
    setPalette(theme());
    styleToolTips();
    new Notices(this, [this](const QString& text) { state_.sayNotice(text); });

    auto* content = new QWidget;
    QVBoxLayout* page = column(content);
    page->setSpacing(0);
    page->addWidget(menuBar_);
    page->addWidget(widePage_, 1);
    page->addWidget(narrowPage_, 1);

    // A window too short for the windows at their own heights and the filling ones at their least
    // heights scrolls the desk instead of crushing them; the bar shows only then.
    auto* wideInner = new QWidget;
    auto* wideRow = new QHBoxLayout(wideInner);
    wideRow->setContentsMargins(margin, margin, margin - shadow, margin - shadow);
    wideRow->setSpacing(spacing);
    for (std::size_t i = 0; i < wideColumns_.size(); ++i) {
        wideColumns_[i] = column();
        wideRow->addLayout(wideColumns_[i], i == 0 ? 5 : i == 1 ? 3 : 0);
    }

    desk(*widePage_, wideInner);
    widePage_->setVerticalScrollBar(new Scrollbar(Qt::Vertical));

    auto* narrowInner = new QWidget;
    narrowColumn_ = column(narrowInner);
    narrowColumn_->setContentsMargins(margin, margin, margin - shadow, margin - shadow);
    // A window that gets shorter leaves the page taller for a moment: the room goes below the last window.
    narrowColumn_->setAlignment(Qt::AlignTop);
    desk(*narrowPage_, narrowInner);
    scrollbar(*narrowPage_);

    drop_ = new FileDrop(
        controller.messenger(), [this](const QStringList& paths) { state_.dropped(paths); }, dropOverlay_, content,
        this);
    new SeenSync(controller, *this, [this] { sync(); });
    arrange();
}

RetroSkin::~RetroSkin() = default;

bool RetroSkin::arrange() {
    const bool wide = width() - 2 * margin >= wideWidth;
    if (arranged_ && wide == wide_) {
        return false;
    }
    wide_ = wide;
    arranged_ = true;
    const std::array<QWidget*, 7> windows{nowPlaying_, browser_, scope_, info_, vividtone_, output_, hello_};
    for (QWidget* window : windows) {
        for (QVBoxLayout* layout : wideColumns_) {
            layout->removeWidget(window);
        }
        narrowColumn_->removeWidget(window);
        unfix(window);
        window->setMinimumWidth(0);
        window->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    if (wide) {
        fill(browser_, leastBrowserHeight);
        fill(scope_, leastScopeHeight);
        fill(hello_, leastHelloHeight);
        wideColumns_[0]->addWidget(nowPlaying_);
        wideColumns_[0]->addWidget(browser_, 1);
        wideColumns_[1]->addWidget(scope_, 1);
        wideColumns_[1]->addWidget(info_);
        for (QWidget* window : std::array<QWidget*, 3>{vividtone_, output_, hello_}) {
            window->setFixedWidth(sideWidth + shadow);
        }
        wideColumns_[2]->addWidget(vividtone_);
        wideColumns_[2]->addWidget(output_);
        wideColumns_[2]->addWidget(hello_, 1);
    } else {
        for (Window* window : std::array<Window*, 3>{browser_, scope_, hello_}) {
            window->child()->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        }
        browser_->setFixedHeight(540 + shadow);
        hello_->setFixedHeight(200 + shadow);
        scope_->setFixedHeight(260 + shadow);
        for (QWidget* window :
             std::array<QWidget*, 7>{nowPlaying_, browser_, hello_, scope_, info_, vividtone_, output_}) {
            narrowColumn_->addWidget(window);
        }
    }
    syncVisible(widePage_, wide);
    syncVisible(narrowPage_, !wide);
    return true;
}

void RetroSkin::sync() {
    const AppLocalizations& texts = l10n(this);
    arrange();
    menuBar_->sync(texts);
    nowPlaying_->sync(texts);
    std::optional<PlaylistInfo> playlist;
    if (const std::optional<std::int64_t> id = state_.shownPlaylist()) {
        for (const PlaylistInfo& info : controller_.playlists()) {
            if (info.id == *id) {
                playlist = info;
                break;
            }
        }
    }
    browser_->sync(texts, state_.shownView(), playlist);
    scope_->sync(texts);
    info_->sync(texts);
    vividtone_->sync(texts);
    output_->sync(texts);
    hello_->sync(texts, state_.notice());
    dropOverlay_->sync(texts);
}

void RetroSkin::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    drop_->setGeometry(rect());
    if (arrange() && isVisible()) {
        sync();
    }
}

void RetroSkin::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    sync();
}

// A new catalogue retranslates in place.
void RetroSkin::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange && isVisible()) {
        sync();
    }
}

} // namespace retro
