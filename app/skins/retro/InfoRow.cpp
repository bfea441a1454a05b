#include "InfoRow.h"

#include "DotsPainter.h"
#include "PainterView.h"
#include "TextStyles.h"

#include "skins/TextView.h"

#include <QHBoxLayout>
#include <QRegularExpression>

namespace retro {

InfoRow::InfoRow(QWidget* parent) : QWidget(parent), label_(new TextView(silk(11))), value_(new TextView(pixel(16))) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    label_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(label_, 0, Qt::AlignBottom);
    auto* leader = new PainterView(std::make_unique<DotsPainter>());
    leader->setFixedHeight(2);
    leader->setMinimumWidth(12);
    leader->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->addWidget(leader, 1, Qt::AlignBottom);
    value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(value_, 0, Qt::AlignBottom);
}

void InfoRow::set(const QString& label, const QString& value) {
    static const QRegularExpression numeric(QStringLiteral("^[0-9 /:]+$"));
    label_->setText(label);
    // The style follows the value, which stays the same from poll to poll while a track plays.
    if (value == value_->text()) {
        return;
    }
    value_->setStyle(numeric.match(value).hasMatch() ? vt(22) : pixel(16));
    value_->setText(value);
}

} // namespace retro
