#pragma once

#include "core/PlaylistInfo.h"

#include <QWidget>

#include <optional>

class AppLocalizations;
class PlayerController;

namespace retro {

class ColumnHeader;
class FooterBar;
class ReorderableEntries;
class TextButton;

// A saved playlist: the bar of its buttons (play, enqueue, export, rename, delete), its entries under the column header and the footer with
// its count. Showing another playlist starts its list at the top.
class PlaylistView : public QWidget {
public:
    explicit PlaylistView(PlayerController& controller, QWidget* parent = nullptr);

    void sync(const AppLocalizations& texts, const PlaylistInfo& playlist);

    ReorderableEntries* entries() const { return entries_; }
    FooterBar* footer() const { return footer_; }
    TextButton* playButton() const { return play_; }
    TextButton* enqueueButton() const { return enqueue_; }
    TextButton* exportButton() const { return export_; }
    TextButton* renameButton() const { return rename_; }
    TextButton* deleteButton() const { return delete_; }

private:
    PlayerController& controller_;
    std::optional<std::int64_t> shown_;
    TextButton* play_;
    TextButton* enqueue_;
    TextButton* export_;
    TextButton* rename_;
    TextButton* delete_;
    ColumnHeader* header_;
    ReorderableEntries* entries_;
    FooterBar* footer_;
};

} // namespace retro
