#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <optional>

// How a run of text looks in either skin. Sizes are logical pixels.
struct TextStyle {
    QString family;
    qreal size = 14.0;
    // 100 to 900.
    int weight = 400;
    QColor color = Qt::white;
    // The line height as a multiple of the size; none keeps the font's own line spacing.
    std::optional<qreal> height;
    // Extra space after every character, in pixels.
    qreal spacing = 0.0;
    // A face drawn on a pixel grid: its letters are never joined into ligatures nor smoothed.
    bool pixelFace = false;

    QFont font() const;
    // The same style in another colour or weight, for the states of one text.
    TextStyle withColor(const QColor& other) const;
    TextStyle withWeight(int other) const;

    bool operator==(const TextStyle&) const = default;
};
