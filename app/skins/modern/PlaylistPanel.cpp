#include "skins/modern/PlaylistPanel.h"

#include "l10n/L10n.h"
#include "player/PlayerController.h"
#include "skins/SkinText.h"
#include "skins/TextView.h"
#include "skins/modern/ConfirmDialog.h"
#include "skins/modern/GradientTile.h"
#include "skins/modern/ListActions.h"
#include "skins/modern/NameDialog.h"
#include "skins/modern/Palette.h"
#include "skins/modern/ReorderableList.h"
#include "skins/modern/SmallButton.h"
#include "skins/modern/TextStyles.h"

#include <QHBoxLayout>

namespace modern {

namespace {

constexpr int tile = 56;
constexpr int tileGap = 16;

} // namespace

PlaylistPanel::PlaylistPanel(PlayerController& controller, const PlaylistInfo& playlist, QWidget* parent)
    : Panel(20, parent), controller_(controller), playlist_(playlist), heading_(new TextView(label())),
      name_(new TextView(sora(24, 700))), summary_(new TextView(sora(13, 400, Palette::mutedText), 0)),
      play_(new SmallButton(Icon::play, true, {})), enqueue_(new SmallButton(Icon::addToQueue, false, {})),
      menu_(new MenuIconButton(Icon::moreVert, 36, [this] { return menuEntries(); })),
      list_(new ReorderableList(
          true,
          [this](int index) {
              const std::vector<Track> tracks = entries();
              if (index >= 0 && index < static_cast<int>(tracks.size())) {
                  controller_.playNow(tracks[static_cast<std::size_t>(index)]);
              }
          },
          [this](int index) { return rowEntries(index); },
          [this](int from, int to) { controller_.movePlaylistTrack(playlist_.id, from, to); })) {
    auto* header = new QHBoxLayout;
    header->setSpacing(tileGap);
    header->addWidget(new GradientTile(Icon::playlist, tile));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(heading_);
    titles->addWidget(name_);
    header->addLayout(titles, 1);
    header->addWidget(play_, 0, Qt::AlignVCenter);
    header->addWidget(enqueue_, 0, Qt::AlignVCenter);
    header->addWidget(menu_, 0, Qt::AlignVCenter);
    column()->setSpacing(12);
    column()->addLayout(header);
    auto* summaryRow = new QHBoxLayout;
    summaryRow->addSpacing(tile + tileGap);
    summaryRow->addWidget(summary_, 1);
    column()->addLayout(summaryRow);
    column()->addWidget(list_, 1);
}

std::vector<Track> PlaylistPanel::entries() const {
    return *controller_.playlistTracks(playlist_.id);
}

void PlaylistPanel::sync(const AppLocalizations& texts, const PlaylistInfo& playlist) {
    playlist_ = playlist;
    const auto tracks = controller_.playlistTracks(playlist_.id);
    const bool filled = !tracks->empty();
    heading_->setText(texts.playlistHeading());
    name_->setText(playlist_.name);
    summary_->setText(filled ? texts.playlistSummary(tracksLabel(texts, static_cast<qint64>(tracks->size())))
                             : texts.emptyPlaylistHint());
    play_->setLabel(texts.play());
    enqueue_->setLabel(texts.enqueueButton());
    // Rebuilt only when the emptiness changes, so a tap in progress keeps its action.
    if (filled == play_->inert()) {
        play_->setAction(filled ? std::function<void()>([this] { controller_.loadPlaylist(playlist_.id); })
                                : std::function<void()>());
        enqueue_->setAction(filled ? std::function<void()>([this] { enqueue(this, controller_, entries()); })
                                   : std::function<void()>());
    }
    menu_->setTooltip(texts.playlist());

    std::optional<Track> current;
    if (const std::optional<int> index = controller_.currentIndex();
        index && *index < static_cast<int>(controller_.queue().size())) {
        current = controller_.queue()[static_cast<std::size_t>(*index)];
    }
    list_->entries().setEntries(texts, *tracks, [&](int index) {
        return current && current->sameEntry((*tracks)[static_cast<std::size_t>(index)]);
    });
    list_->rowsChanged();
}

std::vector<MenuEntry> PlaylistPanel::menuEntries() {
    const AppLocalizations& texts = l10n(this);
    const bool filled = !controller_.playlistTracks(playlist_.id)->empty();
    return {
        {Icon::edit, texts.renameMenu(), [this] { rename(); }},
        {Icon::download, texts.exportM3uMenu(),
         [this] { exportPlaylist(this, controller_, playlist_.id, playlist_.name); }, filled},
        {Icon::trash, texts.deletePlaylistMenu(), [this] { remove(); }},
    };
}

std::vector<MenuEntry> PlaylistPanel::rowEntries(int index) {
    const AppLocalizations& texts = l10n(this);
    const std::vector<Track> tracks = entries();
    if (index < 0 || index >= static_cast<int>(tracks.size())) {
        return {};
    }
    const Track track = tracks[static_cast<std::size_t>(index)];
    const std::int64_t id = playlist_.id;
    return {
        {Icon::play, texts.playNow(), [this, track] { controller_.playNow(track); }},
        {Icon::playlistPlay, texts.playPlaylistFromHere(), [this, id, index] { controller_.loadPlaylist(id, index); }},
        {Icon::addToQueue, texts.addToQueue(), [this, track] { enqueue(this, controller_, {track}); }},
        {Icon::subsongArrow, texts.subsongMenu(),
         [this, id, index, track] {
             changeSubsong(this, controller_, track, [this, id, index](std::optional<int> subsong) {
                 return controller_.setPlaylistSubsong(id, index, subsong);
             });
         }},
        {Icon::remove, texts.removeFromPlaylist(), [this, id, index] { controller_.removeFromPlaylist(id, index); }},
    };
}

void PlaylistPanel::rename() {
    const AppLocalizations& texts = l10n(this);
    askName(
        this, texts.rename(), texts.renamePlaylist(),
        [&controller = controller_, id = playlist_.id](std::optional<QString> name) {
            if (name) {
                controller.renamePlaylist(id, *name);
            }
        },
        playlist_.name);
}

void PlaylistPanel::remove() {
    const AppLocalizations& texts = l10n(this);
    confirm(this, texts.delete_(), texts.deletePlaylistMessage(), texts.deletePlaylistTitle(playlist_.name),
            [&controller = controller_, id = playlist_.id](bool confirmed) {
                if (confirmed) {
                    controller.deletePlaylist(id);
                }
            });
}

} // namespace modern
