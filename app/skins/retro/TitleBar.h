#pragma once

#include "skins/TextPainter.h"

#include <QWidget>

namespace retro {

// A window's title bar: stripes behind, a decorative close box on the left and the title centred on a
// paper plate, over an ink line.
class TitleBar : public QWidget {
public:
    static constexpr int barHeight = 32;

    explicit TitleBar(QWidget* parent = nullptr);

    void setTitle(const QString& title);
    const QString& title() const { return title_.text(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TextPainter title_;
};

} // namespace retro
