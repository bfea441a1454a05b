#include "DialogFrame.h"

#include "Palette.h"
#include "Scrollbar.h"
#include "TextStyles.h"

#include <QEvent>
#include <QPainter>
#include <QScrollArea>

namespace retro {

namespace {

// Outer border, paper gap, inner border.
constexpr int inset = 2 + 6;
constexpr int inner = inset + 2 + 16;

void frame(QPainter& painter, const QRect& box) {
    painter.fillRect(box, QColor::fromRgba(palette::ink));
    painter.fillRect(box.adjusted(2, 2, -2, -2), QColor::fromRgba(palette::paper));
}

} // namespace

DialogFrame::DialogFrame(int maximumWidth, QWidget* body, const std::vector<QWidget*>& actions, QWidget* parent)
    : DialogFrameBase(maximumWidth, new TextView(pixel(20, palette::ink, std::nullopt, 700), 0), body, actions,
                      {QMargins(inner, inner, inner + shadow, inner + shadow), 12, 18, 10}, parent) {
    scroller()->setVerticalScrollBar(new Scrollbar(Qt::Vertical));
}

bool DialogFrame::event(QEvent* event) {
    // A child's size changed: its title, a button's label or the body's content.
    if (event->type() == QEvent::LayoutRequest) {
        refit();
    }
    return DialogFrameBase::event(event);
}

void DialogFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect box = rect().adjusted(0, 0, -shadow, -shadow);
    painter.fillRect(box.translated(shadow, shadow), QColor::fromRgba(palette::ink));
    frame(painter, box);
    frame(painter, box.adjusted(inset, inset, -inset, -inset));
}

} // namespace retro
