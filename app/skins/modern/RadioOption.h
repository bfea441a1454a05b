#pragma once

#include "skins/TextPainter.h"
#include "skins/modern/LabelledButton.h"

#include <functional>

namespace modern {

// A choice among several: an 18 px ring, filled with a dot when selected, the label (bolder and
// brighter when selected), an optional detail in the monospaced face on one line, and an optional
// button at the end. The whole row runs the action. The detail sits under the label, or at the
// row's end for the compact rows of lists.
class RadioOption : public LabelledButton {
public:
    RadioOption(std::function<void()> action, bool detailAtEnd = false, QWidget* parent = nullptr);

    void setOptionSelected(bool selected);
    void setDetail(const QString& detail);
    const QString& detail() const { return detail_.text(); }
    // Takes the button as a child at the row's end.
    void setTrailing(QWidget* trailing);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int trailingWidth() const;

    TextPainter detail_;
    QWidget* trailing_ = nullptr;
    bool detailAtEnd_;
};

} // namespace modern
