#pragma once

#include <QScrollBar>

class QAbstractScrollArea;

namespace retro {

// Qt's scroll bar with the retro look and no arrows: 14 pixels thick, square, an ink thumb on a
// light-grey track inside a 2-pixel ink border. When nothing scrolls only the track shows.
class Scrollbar : public QScrollBar {
public:
    static constexpr int thickness = 14;
    static constexpr int border = 2;
    // Shorter thumbs of long lists would be hard to grab.
    static constexpr int minimumThumb = 32;

    explicit Scrollbar(Qt::Orientation orientation, QWidget* parent = nullptr);
};

// Gives the area's vertical side the retro scrollbar, always shown.
void scrollbar(QAbstractScrollArea& area);

} // namespace retro
