#pragma once

#include <QRgb>
#include <QWidget>

class QHBoxLayout;

namespace retro {

// A bar of one row of controls over an ink line, on paper or on the colour given.
class RuledRow : public QWidget {
public:
    static constexpr int line = 2;

    explicit RuledRow(QRgb ground, QWidget* parent = nullptr);

    QHBoxLayout* row() const { return row_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRgb ground_;
    QHBoxLayout* row_;
};

} // namespace retro
