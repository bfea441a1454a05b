#pragma once

#include "RuledRow.h"

#include <functional>

class AppLocalizations;
class LibraryBrowser;
class QMenu;
class TextView;

namespace retro {

class PopUpMenu;
class TextButton;

// The library's filter bar: the platform and format menus, whose check entries stay open so that
// several can be ticked in one visit, then the music-folder button and the rescan or stop button.
class FilterBar : public RuledRow {
public:
    FilterBar(LibraryBrowser& browser, std::function<void()> chooseFolder, QWidget* parent = nullptr);

    void sync(const AppLocalizations& texts);

    PopUpMenu* platformMenu() const { return platforms_; }
    PopUpMenu* formatMenu() const { return formats_; }
    TextButton* folderButton() const { return folder_; }
    TextButton* rescanButton() const { return rescan_; }
    TextButton* stopButton() const { return stop_; }

private:
    void fillPlatforms(QMenu& menu);
    void fillFormats(QMenu& menu);
    // Shows the entries' new checks: the menu stays open while the browser searches again.
    void refill(QMenu& menu, void (FilterBar::*fill)(QMenu&));

    LibraryBrowser& browser_;
    TextView* platformHeading_;
    PopUpMenu* platforms_;
    TextView* formatHeading_;
    PopUpMenu* formats_;
    TextButton* folder_;
    TextButton* rescan_;
    TextButton* stop_;
};

} // namespace retro
