#include "Theme.h"

#include "Palette.h"
#include "TextStyles.h"
#include "skins/ToolTipStyle.h"

#include <QMenu>

namespace retro {

namespace {

QString css(QRgb colour) {
    return QColor::fromRgba(colour).name();
}

} // namespace

const QPalette& theme() {
    static const QPalette palette = [] {
        const QColor ink = QColor::fromRgba(palette::ink);
        const QColor paper = QColor::fromRgba(palette::paper);
        QPalette p;
        p.setColor(QPalette::Window, QColor::fromRgba(palette::desk));
        p.setColor(QPalette::WindowText, ink);
        p.setColor(QPalette::Base, paper);
        p.setColor(QPalette::AlternateBase, paper);
        p.setColor(QPalette::Text, ink);
        p.setColor(QPalette::PlaceholderText, QColor::fromRgba(palette::grey));
        p.setColor(QPalette::Button, paper);
        p.setColor(QPalette::ButtonText, ink);
        p.setColor(QPalette::Highlight, QColor::fromRgba(palette::lavender));
        p.setColor(QPalette::HighlightedText, ink);
        p.setColor(QPalette::ToolTipBase, paper);
        p.setColor(QPalette::ToolTipText, ink);
        p.setColor(QPalette::Disabled, QPalette::Text, QColor::fromRgba(palette::grey));
        p.setColor(QPalette::Disabled, QPalette::WindowText, QColor::fromRgba(palette::grey));
        return p;
    }();
    return palette;
}

void styleToolTips() {
    ToolTipStyle::apply(theme(), pixel(14).font(), QColor::fromRgba(palette::ink), 2);
}

void styleMenu(QMenu& menu) {
    menu.setStyleSheet(QStringLiteral("QMenu { background: %1; border: 2px solid %2; padding: 0; }"
                                      "QMenu::item { color: %2; background: transparent; min-width: 196px;"
                                      " min-height: 32px; padding: 0 12px; }"
                                      "QMenu::item:selected { background: %2; color: %1; }"
                                      "QMenu::item:disabled { color: %3; background: transparent; }")
                           .arg(css(palette::paper), css(palette::ink), css(palette::grey)));
    menu.setFont(pixel(16).font());
}

bool menuHighlighted(MenuStates states) {
    return !states.disabled && (states.hovered || states.focused);
}

QRgb menuForeground(MenuStates states) {
    if (states.disabled) {
        return palette::grey;
    }
    return menuHighlighted(states) ? palette::paper : palette::ink;
}

} // namespace retro
