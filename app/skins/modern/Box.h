#pragma once

#include <QColor>
#include <QWidget>

namespace modern {

// A plain rounded box behind its children: the wells, the subsong box, the switches' trays.
class Box : public QWidget {
public:
    Box(const QColor& fill, const QColor& border, qreal radius, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_;
    QColor border_;
    qreal radius_;
};

} // namespace modern
