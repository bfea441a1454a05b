#pragma once

#include "embed/WidgetViewHost.h"

#include <QMainWindow>

// The one top-level window: its whole client area is the view host the application fills.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    MainWindow();

    embed::ViewHost& host() { return *host_; }

private:
    embed::WidgetViewHost* host_;
};
