#include "Window.h"

#include "TitleBar.h"

#include <QVBoxLayout>

namespace retro {

Window::Window(QWidget* child, bool expand, QWidget* parent)
    : Box(shadowOffset, palette::paper, parent), titleBar_(new TitleBar), child_(child) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(titleBar_);
    column->addWidget(child_, expand ? 1 : 0);
    if (!expand) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
}

void Window::setTitle(const QString& title) {
    titleBar_->setTitle(title);
}

} // namespace retro
