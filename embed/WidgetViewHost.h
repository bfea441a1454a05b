#pragma once

#include "ViewHost.h"

#include <QPointer>
#include <QWidget>

namespace embed {

// The view host as a widget: the runner makes it the main window's central widget and the root
// view fills it completely.
class WidgetViewHost : public QWidget, public ViewHost {
    Q_OBJECT

public:
    explicit WidgetViewHost(QWidget* parent = nullptr);

    void setRootView(std::unique_ptr<QWidget> view) override;
    QWidget* rootView() const override { return root_; }

private:
    QPointer<QWidget> root_;
};

} // namespace embed
