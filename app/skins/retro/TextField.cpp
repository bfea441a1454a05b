#include "TextField.h"

#include "Palette.h"
#include "TextStyles.h"
#include "Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

namespace retro {

namespace {

constexpr int padding = 10;

} // namespace

TextField::TextField(const TextStyle& style, QWidget* suffix, QWidget* parent) : QWidget(parent), edit_(new QLineEdit) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(padding, 3, 6, 3);
    row->setSpacing(6);
    row->addWidget(edit_, 1);
    if (suffix != nullptr) {
        suffix->setMinimumSize(28, 28);
        row->addWidget(suffix);
    }
    edit_->setFrame(false);
    edit_->setFont(style.font());
    QPalette colours = theme();
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, style.color);
    edit_->setPalette(colours);
    edit_->installEventFilter(this);
    hint_.setStyle(pixel(15, palette::grey));
    hint_.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(edit_, &QLineEdit::textChanged, this, qOverload<>(&QWidget::update));
    setFixedHeight(40);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusProxy(edit_);
}

void TextField::setHint(const QString& hint) {
    // Drawn by the field in its own face; the edit keeps it for accessibility only.
    if (hint_.setText(hint)) {
        edit_->setAccessibleDescription(hint);
        update();
    }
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
    if (edit_->text().isEmpty()) {
        // Where the edit draws its text; QLineEdit keeps a 2-pixel margin inside its frame.
        const QRect area = edit_->geometry().adjusted(2, 0, 0, 0);
        hint_.paint(painter, QRectF(area));
    }
}

} // namespace retro
