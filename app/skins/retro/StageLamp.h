#pragma once

#include "skins/TextPainter.h"

#include <QWidget>

namespace retro {

// One Vividtone stage: a framed bar filled from the left over its level, its short label centred on it.
class StageLamp : public QWidget {
public:
    StageLamp(QRgb colour, QWidget* parent = nullptr);

    void sync(const QString& label, double level, const QString& tooltip);
    double level() const { return level_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRgb colour_;
    double level_ = -1.0;
    TextPainter label_;
};

} // namespace retro
