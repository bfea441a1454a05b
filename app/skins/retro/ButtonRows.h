#pragma once

#include <QWidget>

namespace retro {

// Two groups side by side, left-aligned, or the second under the first when the width cannot hold both.
class ButtonRows : public QWidget {
public:
    ButtonRows(QWidget* first, QWidget* second, int gap, QWidget* parent = nullptr);

    bool wrapped() const { return wrapped(width()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool wrapped(int width) const;
    void place();

    QWidget* first_;
    QWidget* second_;
    int gap_;
};

} // namespace retro
