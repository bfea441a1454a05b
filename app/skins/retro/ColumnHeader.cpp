#include "ColumnHeader.h"

#include "Palette.h"
#include "TextStyles.h"

#include "l10n/L10n.h"

#include <QPainter>

namespace retro {

std::vector<Column> entryColumns(const AppLocalizations& texts) {
    return {{QStringLiteral("#"), 40},
            {texts.columnTrack().toUpper(), {}},
            {texts.columnLocation().toUpper(), 220},
            {QString(), 32}};
}

ColumnHeader::ColumnHeader(QWidget* parent) : QWidget(parent) {
    setFixedHeight(28);
}

void ColumnHeader::sync(const std::vector<Column>& columns) {
    const bool same =
        columns.size() == columns_.size() &&
        std::equal(columns.begin(), columns.end(), columns_.begin(),
                   [](const Column& a, const Column& b) { return a.label == b.label && a.width == b.width; });
    if (same) {
        return;
    }
    columns_ = columns;
    labels_.clear();
    for (const Column& column : columns_) {
        auto label = std::make_unique<TextPainter>();
        label->setStyle(silk(11));
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setText(column.label);
        labels_.push_back(std::move(label));
    }
    update();
}

void ColumnHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(QRect(0, height() - 2, width(), 2), QColor::fromRgba(palette::ink));
    int fixed = 0;
    for (const Column& column : columns_) {
        fixed += column.width.value_or(0);
    }
    const int rest = std::max(0, width() - 2 * padding - fixed);
    int x = padding;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const int w = columns_[i].width.value_or(rest);
        labels_[i]->paint(painter, QRectF(x, 0, w, height() - 2));
        x += w;
    }
}

} // namespace retro
