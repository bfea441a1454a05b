#include "EntryRow.h"

#include "HoverTip.h"
#include "IconMenu.h"
#include "Icons.h"
#include "Palette.h"
#include "TextStyles.h"

#include "l10n/L10n.h"
#include "skins/SkinText.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

namespace retro {

EntryRow::EntryRow(QWidget* parent)
    : QAbstractButton(parent), menu_(new IconMenu(icons::more, [this](QMenu& menu) {
          if (entries_) {
              entries_(menu);
          }
      })) {
    menu_->setParent(this);
    setFixedHeight(rowHeight);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setMouseTracking(true);
    number_.setStyle(vt(22));
    number_.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    name_.setStyle(pixel(16));
    name_.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    location_.setStyle(pixel(14));
    location_.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (tap_) {
            tap_();
        }
    });
    new HoverTip(this, 800, [this](QPoint at) { return handle().contains(at) ? l10n(this).dragToMove() : QString(); });
}

void EntryRow::sync(const AppLocalizations& texts, int index, const Track& track, bool current) {
    // Lists re-sync every row at each poll; most polls change nothing a row shows.
    const bool newEntry = index_ < 0 || track.name != shown_.name || track.subsong != shown_.subsong;
    const bool newTexts = texts.localeName() != locale_;
    if (index == index_ && !newEntry && !newTexts && current == isChecked()) {
        return;
    }
    bool changed = false;
    if (index != index_) {
        index_ = index;
        changed = number_.setText(QStringLiteral("%1").arg(index + 1, 2, 10, QLatin1Char('0')));
    }
    if (newEntry) {
        shown_ = track;
        changed = name_.setText(track.fileName()) || changed;
    }
    if (newEntry || newTexts) {
        locale_ = texts.localeName();
        changed = location_.setText(trackLocation(texts, track)) || changed;
    }
    if (changed) {
        setAccessibleName(number_.text() + QLatin1Char(' ') + name_.text());
        update();
    }
    menu_->setLabel(texts.more());
    menu_->setInverted(current);
    if (isChecked() != current) {
        setChecked(current);
        update();
    }
}

void EntryRow::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    menu_->setGeometry(width() - right - menuWidth, (rowHeight - menuWidth) / 2, menuWidth, menuWidth);
}

void EntryRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool current = isChecked();
    const QColor ink = QColor::fromRgba(current ? palette::paper : palette::ink);
    painter.fillRect(rect(), QColor::fromRgba(current ? palette::ink : palette::paper));
    const int nameWidth = std::max(0, width() - left - right - numberWidth - locationWidth - menuWidth);
    number_.setStyle(number_.style().withColor(ink));
    name_.setStyle(name_.style().withColor(ink));
    location_.setStyle(location_.style().withColor(ink));
    number_.paint(painter, QRectF(left, 0, numberWidth, rowHeight));
    name_.paint(painter, QRectF(left + numberWidth, 0, nameWidth, rowHeight));
    location_.paint(painter, QRectF(left + numberWidth + nameWidth, 0, locationWidth, rowHeight));
}

void EntryRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && handle().contains(event->position().toPoint())) {
        held_ = event->globalPosition().toPoint();
        dragging_ = false;
        return;
    }
    QAbstractButton::mousePressEvent(event);
}

void EntryRow::mouseMoveEvent(QMouseEvent* event) {
    // The grab cursor over the number, the click cursor elsewhere.
    setCursor(handle().contains(event->position().toPoint()) || held_ ? Qt::OpenHandCursor : Qt::PointingHandCursor);
    if (!held_) {
        QAbstractButton::mouseMoveEvent(event);
        return;
    }
    const QPoint at = event->globalPosition().toPoint();
    if (!dragging_ && (at - *held_).manhattanLength() >= QApplication::startDragDistance()) {
        dragging_ = true;
    }
    if (dragging_ && drag_) {
        drag_(at, false);
    }
}

void EntryRow::mouseReleaseEvent(QMouseEvent* event) {
    if (!held_) {
        QAbstractButton::mouseReleaseEvent(event);
        return;
    }
    const bool dragged = dragging_;
    held_.reset();
    dragging_ = false;
    if (dragged && drag_) {
        drag_(event->globalPosition().toPoint(), true);
    } else if (!dragged && tap_ && handle().contains(event->position().toPoint())) {
        tap_();
    }
}

} // namespace retro
