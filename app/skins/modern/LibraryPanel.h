#pragma once

#include "core/LibraryItem.h"
#include "skins/LibraryRows.h"
#include "skins/modern/LibraryList.h"
#include "skins/modern/MenuIconButton.h"
#include "skins/modern/Panel.h"

#include <QTimer>

#include <map>
#include <optional>
#include <vector>

class AppLocalizations;
class PlayerController;
class QScrollArea;
class QStackedLayout;
class TextView;

namespace modern {

class Crumb;
class FilterChip;
class ScanProgress;
class SmallButton;
class SmallIconButton;
class TextField;
class WrapLayout;

// The library page: the music folder and its scan, the search field, the platform and format
// filters, where in the folder tree the list is, and the folders and tracks with their subsongs.
// Everything it does is one operation of the library browser or the controller, or a list action.
// A new query starts the list at the top; loading more keeps its place.
class LibraryPanel : public Panel {
public:
    static constexpr int shownFormats = 12;
    // Content left below the visible end under which the next page is asked for.
    static constexpr int pagingReach = 600;

    explicit LibraryPanel(PlayerController& controller, QWidget* parent = nullptr);

    void sync(const AppLocalizations& texts);

    TextField* searchField() const { return search_; }
    SmallIconButton* clearButton() const { return clear_; }
    TextView* unavailable() const { return unavailable_; }
    QWidget* emptyLibrary() const { return emptyView_; }
    TextView* emptyHint() const { return emptyHint_; }
    SmallButton* chooseFolderButton() const { return chooseFolder_; }
    TextView* rootPath() const { return rootPath_; }
    SmallButton* folderButton() const { return folderButton_; }
    SmallButton* rescanButton() const { return rescan_; }
    SmallButton* stopButton() const { return stop_; }
    ScanProgress* scanProgress() const { return scanProgress_; }
    TextView* errorText() const { return error_; }
    const std::vector<FilterChip*>& platformChips() const { return platformChips_; }
    // The format chips, then the more or fewer chip when it shows.
    const std::vector<FilterChip*>& formatChips() const { return formatChips_; }
    FilterChip* moreFormatsChip() const { return moreFormats_; }
    SmallIconButton* upButton() const { return up_; }
    // The root crumb, then one per folder of the path.
    const std::vector<Crumb*>& crumbs() const { return crumbs_; }
    TextView* counts() const { return counts_; }
    SmallButton* enqueueAllButton() const { return enqueueAll_; }
    MenuIconButton* addAllButton() const { return addAll_; }
    TextView* emptyText() const { return emptyText_; }
    SmallButton* clearFiltersButton() const { return clearFilters_; }
    LibraryList* list() const { return list_; }
    bool loadPending() const { return loadPending_; }

    // The actions of a row's controls, as a tap on them runs them.
    void press(int row, LibraryList::Part part, QPoint global = {});
    std::vector<MenuEntry> rowPlaylistEntries(int row);
    // Checks whether the list's end is near and asks for the next page after this frame.
    void checkPaging();

private:
    void syncMain(const AppLocalizations& texts);
    void syncFilters(const AppLocalizations& texts);
    void syncLocation(const AppLocalizations& texts);
    void syncRows(const AppLocalizations& texts);
    void chooseRoot();
    void applyRoot(const QString& path);
    void toggleExpanded(const QString& ref);

    PlayerController& controller_;
    QStackedLayout* pages_;
    TextView* unavailable_;
    QWidget* emptyView_;
    TextView* emptyTitle_;
    TextView* emptyHint_;
    SmallButton* chooseFolder_;
    QWidget* mainView_;
    TextView* title_;
    TextView* rootPath_;
    SmallButton* folderButton_;
    SmallButton* rescan_;
    SmallButton* stop_;
    ScanProgress* scanProgress_;
    TextView* error_;
    TextField* search_;
    SmallIconButton* clear_;
    TextView* platformHeading_;
    WrapLayout* platformRow_;
    std::vector<FilterChip*> platformChips_;
    TextView* formatHeading_;
    WrapLayout* formatRow_;
    std::vector<FilterChip*> formatChips_;
    FilterChip* moreFormats_ = nullptr;
    SmallIconButton* up_;
    QScrollArea* crumbScroller_;
    QWidget* crumbRow_;
    std::vector<Crumb*> crumbs_;
    QStringList crumbPath_;
    TextView* counts_;
    SmallButton* enqueueAll_;
    MenuIconButton* addAll_;
    QWidget* emptyBlock_;
    TextView* emptyText_;
    SmallButton* clearFilters_;
    LibraryList* list_;

    bool showAllFormats_ = false;
    bool loadPending_ = false;
    ExpandedTracks expanded_;
    QString expandedRoot_;
    // What the list shows: a change of it starts the list at the top.
    QString listIdentity_;
    bool rowsDirty_ = true;
    QString rowsLanguage_;
    QString playingKey_;
};

} // namespace modern
