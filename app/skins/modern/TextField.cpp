#include "skins/modern/TextField.h"

#include "skins/modern/Palette.h"
#include "skins/modern/Shapes.h"
#include "skins/modern/TextStyles.h"
#include "skins/modern/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

namespace modern {

TextField::TextField(QWidget* prefix, QWidget* suffix, QWidget* parent) : QWidget(parent), edit_(new QLineEdit) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 8, 0);
    row->setSpacing(8);
    if (prefix != nullptr) {
        row->addWidget(prefix);
    }
    row->addWidget(edit_, 1);
    if (suffix != nullptr) {
        row->addWidget(suffix);
    }
    edit_->setFrame(false);
    edit_->setFont(sora(14).font());
    QPalette palette = theme();
    palette.setColor(QPalette::Base, Qt::transparent);
    edit_->setPalette(palette);
    edit_->installEventFilter(this);
    setFixedHeight(44);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusProxy(edit_);
}

void TextField::setHint(const QString& hint) {
    edit_->setPlaceholderText(hint);
}

bool TextField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        update();
    }
    return QWidget::eventFilter(watched, event);
}

void TextField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool focused = edit_->hasFocus();
    paintBox(painter, rect(), 12.0, Palette::well, focused ? Palette::violet : Palette::dimBorder, focused ? 1.5 : 1.0);
}

} // namespace modern
