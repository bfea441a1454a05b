#pragma once

#include <QLineEdit>
#include <QWidget>

namespace modern {

// The decoration of every modern text field: filled with the well colour, a 1 px dim border that
// turns violet and 1.5 px while the field has the focus, the hint in Sora 14 label text, and optional
// views inside the field at its start and end.
class TextField : public QWidget {
public:
    explicit TextField(QWidget* prefix = nullptr, QWidget* suffix = nullptr, QWidget* parent = nullptr);

    QLineEdit* edit() const { return edit_; }
    void setHint(const QString& hint);
    QSize sizeHint() const override { return {240, 44}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* edit_;
};

} // namespace modern
