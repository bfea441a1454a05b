#pragma once

#include "skins/TextPainter.h"

#include <QAbstractButton>

#include <functional>

namespace retro {

// One choice among several: a paper circle in a 2-pixel ink ring, holding an ink dot when selected,
// then the label on one line; the whole row answers a tap with the action. The owner sets the selected
// state, which the row announces. An option row of a chooser is 32 pixels tall, its label bold when
// selected and a detail in vt 22 at its end.
class RadioRow : public QAbstractButton {
public:
    enum class Kind { setting, option };

    explicit RadioRow(std::function<void()> action, Kind kind = Kind::setting, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    const QString& label() const { return label_.text(); }
    void setDetail(const QString& detail);
    const QString& detail() const { return detail_.text(); }
    void setSelected(bool selected);
    bool selected() const { return isChecked(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override {}

private:
    Kind kind_;
    TextPainter label_;
    TextPainter detail_;
};

} // namespace retro
