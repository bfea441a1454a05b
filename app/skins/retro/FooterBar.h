#pragma once

#include <QWidget>

class QHBoxLayout;
class TextView;

namespace retro {

// The bar under a list: its text, upper-cased, then the list's controls.
class FooterBar : public QWidget {
public:
    explicit FooterBar(QWidget* parent = nullptr);

    // The controls go after the text, in the order added.
    void addControl(QWidget* control);
    void sync(const QString& text);
    const QString& text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QHBoxLayout* row_;
    TextView* text_;
};

} // namespace retro
