#include "TextField.h"

#include "Palette.h"
#include "TextStyles.h"
#include "Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

namespace retro {

TextField::TextField(const TextStyle& style, QWidget* suffix, QWidget* parent) : QWidget(parent), edit_(new QLineEdit) {
    setFixedHeight(40);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 3, 3, 3);
    row->setSpacing(2);
    edit_->setFrame(false);
    edit_->setFont(style.font());
    QPalette colours = theme();
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, style.color);
    colours.setColor(QPalette::PlaceholderText, QColor::fromRgba(palette::grey));
    edit_->setPalette(colours);
    edit_->installEventFilter(this);
    row->addWidget(edit_, 1);
    if (suffix != nullptr) {
        row->addWidget(suffix, 0, Qt::AlignVCenter);
    }
    setFocusProxy(edit_);
}

void TextField::setHint(const QString& hint) {
    edit_->setPlaceholderText(hint);
}

QString TextField::hint() const {
    return edit_->placeholderText();
}

bool TextField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        update();
    }
    return QWidget::eventFilter(watched, event);
}

void TextField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int outline = edit_->hasFocus() ? 3 : 2;
    painter.fillRect(rect(), QColor::fromRgba(palette::ink));
    painter.fillRect(rect().adjusted(outline, outline, -outline, -outline), QColor::fromRgba(palette::paper));
}

} // namespace retro
