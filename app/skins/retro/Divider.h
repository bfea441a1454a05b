#pragma once

#include <QWidget>

namespace retro {

// The 2-pixel ink line between the buttons of a row, as tall as the row.
class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace retro
