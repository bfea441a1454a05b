#include "PainterView.h"

#include <typeinfo>

namespace retro {

PainterView::PainterView(std::unique_ptr<Painter> painter, QWidget* parent)
    : QWidget(parent), painter_(std::move(painter)) {}

void PainterView::setPainter(std::unique_ptr<Painter> painter) {
    const Painter& next = *painter;
    if (typeid(next) != typeid(*painter_) || next.repaints(*painter_, size())) {
        update();
    }
    painter_ = std::move(painter);
}

void PainterView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter_->paint(painter, size());
}

} // namespace retro
