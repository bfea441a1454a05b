#pragma once

#include "Painter.h"

#include <QWidget>

#include <memory>

namespace retro {

// A view drawn by a painter. Each rebuild hands it a new painter; it repaints only when the painter
// says its drawing changed.
class PainterView : public QWidget {
public:
    explicit PainterView(std::unique_ptr<Painter> painter, QWidget* parent = nullptr);

    void setPainter(std::unique_ptr<Painter> painter);
    const Painter& painter() const { return *painter_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<Painter> painter_;
};

} // namespace retro
