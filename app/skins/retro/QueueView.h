#pragma once

#include <QWidget>

class AppLocalizations;
class PlayerController;

namespace retro {

class ColumnHeader;
class FooterBar;
class ReorderableEntries;
class TextButton;

// The play queue: its entries under the column header, and the footer with the queue's count and
// buttons.
class QueueView : public QWidget {
public:
    explicit QueueView(PlayerController& controller, QWidget* parent = nullptr);

    void sync(const AppLocalizations& texts);

    ReorderableEntries* entries() const { return entries_; }
    FooterBar* footer() const { return footer_; }
    TextButton* saveButton() const { return save_; }
    TextButton* exportButton() const { return export_; }
    TextButton* clearButton() const { return clear_; }

private:
    void saveAsPlaylist();

    PlayerController& controller_;
    ColumnHeader* header_;
    ReorderableEntries* entries_;
    FooterBar* footer_;
    TextButton* save_;
    TextButton* export_;
    TextButton* clear_;
};

} // namespace retro
