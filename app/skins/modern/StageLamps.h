#pragma once

#include "skins/modern/StageRow.h"

#include <QWidget>

#include <array>
#include <memory>

class AppLocalizations;

namespace modern {

// The six stage lamps in a column, vertically centred and aligned to their start, scaled down as a
// whole when the space is too small and never enlarged.
class StageLamps : public QWidget {
public:
    explicit StageLamps(QWidget* parent = nullptr);

    void sync(const AppLocalizations& texts, double amount, bool comparing);
    const StageRow& row(int index) const { return *rows_[static_cast<std::size_t>(index)]; }
    // Where the painting puts a row's lamp centre, and the scale it draws at.
    QPointF lampCentre(int index) const;
    qreal scale() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSizeF natural() const;
    qreal rowTop(int index) const;

    std::array<std::unique_ptr<StageRow>, 6> rows_;
};

} // namespace modern
