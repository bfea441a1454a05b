#pragma once

#include "LibraryList.h"

#include "skins/LibraryRows.h"

#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <optional>

class AppLocalizations;
class PlayerController;
class QStackedLayout;
class TextView;

namespace retro {

class ColumnHeader;
class FilterBar;
class FooterBar;
class IconMenu;
class LibraryToolbar;
class RuledRow;
class ScanProgress;
class TextButton;

// The library tab: the music folder's folders and tracks as a table under a toolbar of crumbs and the
// search field, the platform and format filters, the scan's progress and a footer with the counts.
// Every action is one operation of the library browser or the controller, or a list action. A new
// query brings the list back to the top; loading more keeps its place.
class LibraryView : public QWidget {
public:
    // Content left below the visible end under which the next page is asked for.
    static constexpr int pagingReach = 400;

    explicit LibraryView(PlayerController& controller, QWidget* parent = nullptr);

    void sync(const AppLocalizations& texts);
    // As when the tab is chosen anew: the field shows the query's text, the list its top, no track is
    // expanded.
    void restart();

    TextView* unavailable() const { return unavailable_; }
    QWidget* emptyLibrary() const { return emptyLibrary_; }
    TextButton* chooseFolderButton() const { return chooseFolder_; }
    LibraryToolbar* toolbar() const { return toolbar_; }
    FilterBar* filterBar() const { return filterBar_; }
    ScanProgress* scanProgress() const { return scanProgress_; }
    TextView* errorText() const { return errorText_; }
    ColumnHeader* header() const { return header_; }
    TextView* emptyText() const { return emptyText_; }
    TextButton* clearFiltersButton() const { return clearFilters_; }
    LibraryList* list() const { return list_; }
    FooterBar* footer() const { return footer_; }
    TextButton* enqueueAllButton() const { return enqueueAll_; }
    IconMenu* addAllMenu() const { return addAll_; }
    // The menu a row's playlist button opened, while it shows.
    QMenu* rowMenu() const { return rowMenu_; }
    bool loadPending() const { return loadPending_; }

    // The actions of a row's parts, as a tap on them runs them.
    void press(int row, LibraryList::Part part, QPoint global = {});
    // Asks for the next page after this frame when the list's end is near.
    void checkPaging();

private:
    void syncMain(const AppLocalizations& texts);
    void syncFooter(const AppLocalizations& texts);
    void syncRows(const AppLocalizations& texts);
    QString tip(int row, LibraryList::Part part) const;
    // What a row's buttons act on, read when they act.
    std::vector<Track> rowTracks(const LibraryRow& row);
    void toggle(const QString& ref);
    void enqueueTracks(const std::vector<Track>& tracks);
    void chooseRoot();
    void applyRoot(const QString& path);

    PlayerController& controller_;
    QStackedLayout* pages_;
    TextView* unavailable_;
    QWidget* emptyLibrary_;
    TextView* emptyTitle_;
    TextView* emptyHint_;
    TextButton* chooseFolder_;
    QWidget* main_;
    LibraryToolbar* toolbar_;
    FilterBar* filterBar_;
    ScanProgress* scanProgress_;
    RuledRow* error_;
    TextView* errorText_;
    ColumnHeader* header_;
    QWidget* emptyBlock_;
    TextView* emptyText_;
    TextButton* clearFilters_;
    LibraryList* list_;
    FooterBar* footer_;
    TextButton* enqueueAll_;
    IconMenu* addAll_;
    QPointer<QMenu> rowMenu_;

    bool loadPending_ = false;
    // Tracks whose subsongs show, with what the library said of them when they were expanded.
    ExpandedTracks expanded_;
    // The folder, text and filters of the query shown: a change brings the list back to the top.
    std::optional<QString> signature_;
    bool rowsDirty_ = true;
    QString rowsLanguage_;
    QString playingKey_;
};

} // namespace retro
