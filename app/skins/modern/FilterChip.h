#pragma once

#include "skins/modern/LabelledButton.h"

#include <QColor>

#include <optional>

namespace modern {

// A filter of the library: a pill with an optional colour square before the label and an optional
// count after it; selected, it takes the colour (violet without one) as its border.
class FilterChip : public LabelledButton {
public:
    FilterChip(std::function<void()> action, QWidget* parent = nullptr);

    void setChip(const QString& label, const QString& count, std::optional<QColor> colour, bool selected);
    const QString& count() const { return count_.text(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TextPainter count_;
    std::optional<QColor> colour_;
};

} // namespace modern
