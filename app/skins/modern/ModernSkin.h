#pragma once

#include "skins/modern/ModernSkinState.h"

#include <QWidget>

class AppLocalizations;
class FileDrop;
class PlayerController;
class QScrollArea;
class QHBoxLayout;
class QVBoxLayout;

namespace modern {

class Aside;
class DropOverlay;
class ErrorBanner;
class Header;
class MainColumn;
class MiniPlayer;
class LibraryPanel;
class PlaylistPanel;
class Sidebar;

// The modern skin's root view: the header, the controller's message, and below them the sidebar, the
// page of the chosen section and, on windows at least 1180 px wide inside the margins, the aside
// column. Built once; every notification of the controller syncs what is shown. Files dragged over
// the window bring up the drop overlay, and dropped ones are added.
class ModernSkin : public QWidget {
public:
    explicit ModernSkin(PlayerController& controller, QWidget* parent = nullptr);
    ~ModernSkin() override;

    void sync();
    ModernSkinState& state() { return state_; }
    bool wide() const { return wide_; }

    static constexpr int margin = 24;
    static constexpr int wideWidth = 1180;
    static constexpr int asideWidth = 320;

    Header* header() const { return header_; }
    ErrorBanner* banner() const { return banner_; }
    Sidebar* sidebar() const { return sidebar_; }
    MainColumn* mainColumn() const { return mainColumn_; }
    Aside* aside() const { return aside_; }
    MiniPlayer* miniPlayer() const { return miniPlayer_; }
    DropOverlay* dropOverlay() const { return dropOverlay_; }
    FileDrop* fileDrop() const { return drop_; }
    // The now-playing page on wide and on narrow windows.
    QScrollArea* widePage() const { return widePage_; }
    QScrollArea* narrowPage() const { return narrowPage_; }
    // The page of the shown playlist, while one shows.
    PlaylistPanel* playlistPanel() const { return playlistPanel_; }
    // The library page, while it shows.
    LibraryPanel* libraryPanel() const { return libraryPanel_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Places the pieces for the width and the section; whether anything moved.
    bool arrange();
    // The library or playlist panel under the player bar.
    void syncOtherPage(const AppLocalizations& texts);

    PlayerController& controller_;
    ModernSkinState state_;
    FileDrop* drop_;
    DropOverlay* dropOverlay_;
    Header* header_;
    QWidget* bannerGap_;
    ErrorBanner* banner_;
    QHBoxLayout* body_;
    Sidebar* sidebar_;
    QScrollArea* widePage_;
    QVBoxLayout* widePageColumn_;
    QScrollArea* narrowPage_;
    QVBoxLayout* narrowColumn_;
    QWidget* otherPage_;
    QVBoxLayout* otherColumn_;
    PlaylistPanel* playlistPanel_ = nullptr;
    LibraryPanel* libraryPanel_ = nullptr;
    MiniPlayer* miniPlayer_;
    MainColumn* mainColumn_;
    Aside* aside_;
    bool wide_ = true;
    bool arranged_ = false;
    Section arrangedSection_ = Section::nowPlaying;
};

} // namespace modern
