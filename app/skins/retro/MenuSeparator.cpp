#include "MenuSeparator.h"

#include "DotsPainter.h"
#include "PainterView.h"

#include <QHBoxLayout>

namespace retro {

MenuSeparator::MenuSeparator(QObject* parent) : QWidgetAction(parent) {
    setEnabled(false);
}

QWidget* MenuSeparator::createWidget(QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 4, 8, 4);
    auto* dots = new PainterView(std::make_unique<DotsPainter>());
    dots->setFixedHeight(2);
    layout->addWidget(dots);
    return row;
}

} // namespace retro
