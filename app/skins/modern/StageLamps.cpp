#include "skins/modern/StageLamps.h"

#include "player/VividtoneStage.h"
#include "skins/modern/Palette.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace modern {

namespace {

constexpr qreal rowGap = 4.0;

} // namespace

StageLamps::StageLamps(QWidget* parent) : QWidget(parent) {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        rows_[i] = std::make_unique<StageRow>(accentRamp(static_cast<double>(i) / 5.0));
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
}

void StageLamps::sync(const AppLocalizations& texts, double amount, bool comparing) {
    bool changed = false;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const VividtoneStage& stage = vividtoneStages[i];
        changed = rows_[i]->sync(stage.name(texts), comparing ? 0.0 : stage.level(amount)) || changed;
    }
    if (changed) {
        updateGeometry();
        update();
    }
}

QSizeF StageLamps::natural() const {
    qreal width = 0;
    qreal height = 0;
    for (const auto& row : rows_) {
        width = std::max(width, row->size().width());
        height += row->size().height();
    }
    return {width, height + rowGap * (static_cast<qreal>(rows_.size()) - 1)};
}

QSize StageLamps::sizeHint() const {
    const QSizeF size = natural();
    return {static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height()))};
}

qreal StageLamps::scale() const {
    const QSizeF size = natural();
    if (size.isEmpty()) {
        return 1.0;
    }
    return std::min({1.0, width() / size.width(), height() / size.height()});
}

qreal StageLamps::rowTop(int index) const {
    qreal top = 0;
    for (int i = 0; i < index; ++i) {
        top += rows_[static_cast<std::size_t>(i)]->size().height() + rowGap;
    }
    return top;
}

QPointF StageLamps::lampCentre(int index) const {
    const qreal k = scale();
    const qreal top = (height() - natural().height() * k) / 2.0;
    return QPointF(0, top) + k * (QPointF(0, rowTop(index)) + row(index).lampCentre());
}

void StageLamps::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const qreal k = scale();
    painter.translate(0, (height() - natural().height() * k) / 2.0);
    painter.scale(k, k);
    for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
        rows_[static_cast<std::size_t>(i)]->paint(painter, QPointF(0, rowTop(i)));
    }
}

} // namespace modern
