#pragma once

#include "PixelIconShape.h"

#include "skins/TextStyle.h"

#include <QAbstractButton>

#include <functional>

namespace retro {

// A button of the transport, subsong and A/B boxes: 44 pixels tall, its content centred, drawn in paper
// on ink while active and in ink on paper otherwise. The label is its tooltip and accessible name.
class RetroButton : public QAbstractButton {
public:
    // Draws the content centred in the rectangle in the colour.
    using Content = std::function<void(QPainter&, const QRectF&, QRgb)>;

    RetroButton(int width, Content content, std::function<void()> action, QWidget* parent = nullptr);

    static Content icon(const PixelIconShape& shape, int size);
    static Content text(const QString& text, const TextStyle& style);

    void setLabel(const QString& label);
    void setActive(bool active);
    void setContent(Content content);
    bool active() const { return active_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Content content_;
    bool active_ = false;
};

} // namespace retro
