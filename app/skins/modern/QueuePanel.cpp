#include "skins/modern/QueuePanel.h"

#include "l10n/L10n.h"
#include "player/PlayerController.h"
#include "skins/SkinText.h"
#include "skins/TextView.h"
#include "skins/modern/ListActions.h"
#include "skins/modern/MessageBar.h"
#include "skins/modern/NameDialog.h"
#include "skins/modern/Palette.h"
#include "skins/modern/ReorderableList.h"
#include "skins/modern/TextStyles.h"

#include <QHBoxLayout>
#include <QPointer>

namespace modern {

QueuePanel::QueuePanel(PlayerController& controller, bool expand, QWidget* parent)
    : Panel(16, parent), controller_(controller), title_(new TextView(sora(16, 600))),
      count_(new TextView(sora(12, 400, Palette::mutedText))),
      menu_(new MenuIconButton(Icon::moreVert, 36, [this] { return menuEntries(); })) {
    auto* header = new QHBoxLayout;
    header->setContentsMargins(6, 0, 0, 0);
    header->setSpacing(8);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(title_);
    titles->addWidget(count_);
    header->addLayout(titles, 1);
    header->addWidget(menu_, 0, Qt::AlignTop);
    column()->setSpacing(10);
    column()->addLayout(header);
    makeList(expand);
}

void QueuePanel::makeList(bool expand) {
    delete list_;
    expand_ = expand;
    list_ = new ReorderableList(
        expand, [this](int index) { controller_.playIndex(index); }, [this](int index) { return rowEntries(index); },
        [this](int from, int to) { controller_.moveTrack(from, to); });
    column()->addWidget(list_, expand ? 1 : 0);
    setSizePolicy(QSizePolicy::Preferred, expand ? QSizePolicy::Expanding : QSizePolicy::Fixed);
}

void QueuePanel::setExpand(bool expand) {
    if (expand != expand_) {
        makeList(expand);
    }
}

void QueuePanel::sync(const AppLocalizations& texts) {
    const std::vector<Track>& queue = controller_.queue();
    title_->setText(texts.queue());
    count_->setText(queue.empty() ? texts.emptyList() : tracksLabel(texts, static_cast<qint64>(queue.size())));
    menu_->setTooltip(texts.queue());
    const std::optional<int> current = controller_.currentIndex();
    list_->entries().setEntries(texts, queue, [current](int index) { return current == index; });
    list_->rowsChanged();
}

std::vector<MenuEntry> QueuePanel::menuEntries() {
    const AppLocalizations& texts = l10n(this);
    const bool filled = !controller_.queue().empty();
    const bool store = controller_.store() != nullptr;
    return {
        {Icon::save, texts.saveAsPlaylistMenu(), [this] { saveAsPlaylist(); }, store && filled},
        {Icon::download, texts.exportM3uMenu(),
         [this] { exportPlaylist(this, controller_, std::nullopt, l10n(this).queue()); }, store && filled},
        {Icon::trash, texts.clearQueue(), [this] { controller_.clearQueue(); }, filled},
    };
}

std::vector<MenuEntry> QueuePanel::rowEntries(int index) {
    const AppLocalizations& texts = l10n(this);
    const std::vector<Track>& queue = controller_.queue();
    if (index < 0 || index >= static_cast<int>(queue.size())) {
        return {};
    }
    const Track track = queue[static_cast<std::size_t>(index)];
    std::vector<MenuEntry> entries = {
        {Icon::play, texts.play(), [this, index] { controller_.playIndex(index); }},
        {Icon::subsongArrow, texts.subsongMenu(),
         [this, index, track] {
             changeSubsong(this, controller_, track, [this, index](std::optional<int> subsong) {
                 return controller_.setTrackSubsong(index, subsong);
             });
         }},
    };
    if (controller_.store() != nullptr) {
        entries.push_back(
            {Icon::playlistAdd, texts.addToPlaylistMenu(), {}, true, playlistMenuItems(this, controller_, [track] {
                 return std::vector<Track>{track};
             })});
    }
    entries.push_back({Icon::remove, texts.removeFromQueue(), [this, index] { controller_.removeTrack(index); }});
    return entries;
}

void QueuePanel::saveAsPlaylist() {
    const AppLocalizations& texts = l10n(this);
    askName(this, texts.save(), texts.saveQueueAsPlaylist(),
            [this, view = QPointer<QueuePanel>(this)](std::optional<QString> name) {
                if (!name || !view) {
                    return;
                }
                if (controller_.saveQueueAsPlaylist(*name)) {
                    notify(this, l10n(this).playlistSaved(*name));
                }
            });
}

} // namespace modern
