#pragma once

#include "skins/TapListView.h"
#include "skins/modern/LibraryDelegate.h"
#include "skins/modern/LibraryModel.h"

namespace modern {

// What of a library row a tap reached.
enum class LibraryPart { row, pill, add, playlist };

// The library's list: a tap on a row, or on one of its controls, reaches `pressed` with the row and
// what was tapped.
class LibraryList : public TapListView<LibraryPart> {
public:
    using Part = LibraryPart;

    LibraryList(bool playlists, Pressed pressed, QWidget* parent = nullptr);

    LibraryModel& rows() { return model_; }
    LibraryDelegate& delegate() { return delegate_; }
    QRect partRect(int row, Part part) const override;

protected:
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    LibraryModel model_;
    LibraryDelegate delegate_;
};

} // namespace modern
