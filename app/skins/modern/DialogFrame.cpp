#include "skins/modern/DialogFrame.h"

#include "skins/modern/Palette.h"
#include "skins/modern/Shapes.h"
#include "skins/modern/TextStyles.h"
#include "skins/modern/Theme.h"

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

namespace modern {

DialogFrame::DialogFrame(int maximumWidth, QWidget* body, const std::vector<QWidget*>& actions, QWidget* parent)
    : DialogFrameBase(maximumWidth, new TextView(sora(18, 600), 0), body, actions, {QMargins(24, 24, 24, 24), 16, 20, 8},
                      parent) {
    styleScrollBar(*scroller()->verticalScrollBar());
}

void DialogFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintBox(painter, rect(), 24.0, Palette::panel, Palette::border);
}

} // namespace modern
