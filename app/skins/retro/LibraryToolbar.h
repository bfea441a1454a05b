#pragma once

#include "RuledRow.h"

#include <QStringList>

#include <vector>

class AppLocalizations;
class LibraryBrowser;
class QScrollArea;

namespace retro {

class Crumb;
class IconButton;
class TextField;

// The library's toolbar: the parent-folder button, the path from the music folder down to the one
// shown as crumbs, and the search field.
class LibraryToolbar : public RuledRow {
public:
    explicit LibraryToolbar(LibraryBrowser& browser, QWidget* parent = nullptr);

    void sync(const AppLocalizations& texts);
    // Empties the field, without searching.
    void clearSearch();
    // The field shows the browser's query text again.
    void restart();

    IconButton* upButton() const { return up_; }
    // The root's crumb, then one per folder of the path.
    std::vector<Crumb*> crumbs() const;
    TextField* searchField() const { return search_; }
    IconButton* clearButton() const { return clear_; }

private:
    LibraryBrowser& browser_;
    IconButton* up_;
    Crumb* root_;
    QScrollArea* scroller_;
    QWidget* path_;
    std::vector<Crumb*> segments_;
    QStringList shownPath_;
    IconButton* clear_;
    TextField* search_;
};

} // namespace retro
