#pragma once

#include "LibraryDelegate.h"
#include "LibraryModel.h"

#include "skins/TapListView.h"

#include <functional>

namespace retro {

// The library's table body: a tap on a row, or on one of its controls, reaches `pressed` with the row
// and what was tapped; hovering a control swaps its colours and shows the tooltip `tip` gives for it.
class LibraryList : public TapListView<LibraryDelegate::Part> {
public:
    using Part = LibraryDelegate::Part;
    using Tip = std::function<QString(int row, Part part)>;

    LibraryList(Pressed pressed, Tip tip, QWidget* parent = nullptr);

    LibraryModel& rows() { return model_; }
    const LibraryModel& rows() const { return model_; }
    LibraryDelegate& delegate() { return delegate_; }
    // The row's own rectangle for Part::row.
    QRect partRect(int row, Part part) const override;

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void hover(const std::optional<std::pair<int, Part>>& over);

    LibraryModel model_;
    LibraryDelegate delegate_;
};

} // namespace retro
