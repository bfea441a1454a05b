#include "WidgetViewHost.h"

#include <QVBoxLayout>

namespace embed {

WidgetViewHost::WidgetViewHost(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void WidgetViewHost::setRootView(std::unique_ptr<QWidget> view) {
    if (root_ != nullptr) {
        root_->hide();
        layout()->removeWidget(root_);
        root_->deleteLater();
    }
    root_ = view.release();
    layout()->addWidget(root_);
    root_->show();
}

} // namespace embed
