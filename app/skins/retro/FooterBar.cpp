#include "FooterBar.h"

#include "Palette.h"
#include "TextStyles.h"

#include "skins/TextView.h"

#include <QHBoxLayout>
#include <QPainter>

namespace retro {

FooterBar::FooterBar(QWidget* parent) : QWidget(parent), row_(new QHBoxLayout(this)), text_(new TextView(silk(11))) {
    setFixedHeight(46);
    row_->setContentsMargins(12, 2, 12, 0);
    row_->setSpacing(8);
    text_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    text_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row_->addWidget(text_, 1);
}

void FooterBar::addControl(QWidget* control) {
    row_->addWidget(control);
}

void FooterBar::sync(const QString& text) {
    text_->setText(text.toUpper());
}

const QString& FooterBar::text() const {
    return text_->text();
}

void FooterBar::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(QRect(0, 0, width(), 2), QColor::fromRgba(palette::ink));
}

} // namespace retro
