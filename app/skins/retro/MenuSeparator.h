#pragma once

#include <QWidgetAction>

namespace retro {

// A row of 2 × 2 ink dots between groups of menu entries.
class MenuSeparator : public QWidgetAction {
public:
    explicit MenuSeparator(QObject* parent);

protected:
    QWidget* createWidget(QWidget* parent) override;
};

} // namespace retro
