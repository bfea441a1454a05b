#include "skins/modern/Theme.h"

#include "skins/ToolTipStyle.h"
#include "skins/modern/Palette.h"
#include "skins/modern/TextStyles.h"

#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>

namespace modern {

const QPalette& theme() {
    static const QPalette palette = [] {
        QPalette p;
        p.setColor(QPalette::Window, Palette::window);
        p.setColor(QPalette::WindowText, Palette::text);
        p.setColor(QPalette::Base, Palette::well);
        p.setColor(QPalette::AlternateBase, Palette::panel);
        p.setColor(QPalette::Text, Palette::text);
        p.setColor(QPalette::PlaceholderText, Palette::labelText);
        p.setColor(QPalette::Button, Palette::panel);
        p.setColor(QPalette::ButtonText, Palette::text);
        p.setColor(QPalette::Highlight,
                   QColor(Palette::violet.red(), Palette::violet.green(), Palette::violet.blue(), 115));
        p.setColor(QPalette::HighlightedText, Palette::text);
        p.setColor(QPalette::ToolTipBase, Palette::raised);
        p.setColor(QPalette::ToolTipText, Palette::text);
        p.setColor(QPalette::Link, Palette::orange);
        return p;
    }();
    return palette;
}

void styleMenu(QMenu& menu) {
    menu.setStyleSheet(
        QStringLiteral("QMenu { background: %1; border: 1px solid %2; padding: 6px; }"
                       "QMenu::item { color: %3; padding: 11px 16px 11px 12px; min-width: 192px; }"
                       "QMenu::item:selected { background: %4; border-radius: 8px; }"
                       "QMenu::icon { padding-left: 12px; }")
            .arg(Palette::raised.name(), Palette::border.name(), Palette::text.name(), Palette::highlight.name()));
    menu.setFont(sora(13, 500).font());
}

void styleToolTips() {
    ToolTipStyle::apply(theme(), sora(13).font(), Palette::border, 1);
}

QIcon iconImage(Icon icon) {
    QPixmap pixmap(40, 40);
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintIcon(painter, QRectF(0, 0, 20, 20), icon, Palette::softText, 20);
    return QIcon(pixmap);
}

void styleScrollColumn(QScrollArea& area, QWidget* column) {
    area.setWidget(column);
    area.setWidgetResizable(true);
    area.setFrameShape(QFrame::NoFrame);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    styleScrollBar(*area.verticalScrollBar());
    area.viewport()->setAutoFillBackground(false);
    column->setAutoFillBackground(false);
}

void styleList(QListView& list) {
    list.setFrameShape(QFrame::NoFrame);
    list.setSelectionMode(QAbstractItemView::NoSelection);
    list.setFocusPolicy(Qt::NoFocus);
    list.setMouseTracking(true);
    list.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list.viewport()->setAutoFillBackground(false);
    list.setAutoFillBackground(false);
    styleScrollBar(*list.verticalScrollBar());
}

QLabel* iconLabel(Icon icon, const QColor& colour, int size) {
    auto* label = new QLabel;
    label->setFont(iconFont(size));
    label->setText(QString(QChar(static_cast<char16_t>(icon))));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

void styleScrollBar(QScrollBar& bar) {
    bar.setStyleSheet(
        QStringLiteral("QScrollBar:vertical { width: 8px; background: transparent; margin: 0; }"
                       "QScrollBar::handle:vertical { background: %1; border-radius: 4px; min-height: 32px; }"
                       "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
                       "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
            .arg(Palette::track.name()));
}

} // namespace modern
