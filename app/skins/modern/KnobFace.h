#pragma once

#include "skins/TextPainter.h"
#include "skins/modern/KnobPainter.h"

#include <QImage>
#include <QWidget>

namespace modern {

// The Vividtone knob's face: the knob painting, kept as an image until its values change, behind a
// centred column with the percentage and the amount's character. The knob control reads the values
// to accessibility itself, so the column is not announced.
class KnobFace : public QWidget {
public:
    explicit KnobFace(QWidget* parent = nullptr);

    void setState(const KnobPainter& knob, const QString& percent, const QString& caption);
    const KnobPainter& knob() const { return knob_; }
    const QString& percent() const { return percent_.text(); }
    const QString& caption() const { return caption_.text(); }

    // The room around the knob's square for its glow.
    static constexpr int bleed = 24;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    KnobPainter knob_;
    QImage painted_;
    TextPainter percent_;
    TextPainter caption_;
};

} // namespace modern
