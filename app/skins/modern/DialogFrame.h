#pragma once

#include "skins/TextView.h"

#include <QWidget>

#include <vector>

class QScrollArea;

namespace modern {

// The frame of every modern dialog: the title, the body (scrolling when the window is too short) and
// the actions right-aligned in a row that wraps; never wider than its maximum width.
class DialogFrame : public QWidget {
public:
    DialogFrame(int maximumWidth, QWidget* body, const std::vector<QWidget*>& actions, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    // Lays the frame out again after its body or its shown actions changed, and fits the dialog
    // around it. Hidden actions take no place.
    void refit();
    QWidget* body() const { return body_; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Places the children at the width and returns the height they take.
    int arrange(int width, bool place) const;

    int maximumWidth_;
    TextView* title_;
    QWidget* body_;
    QScrollArea* scroller_;
    std::vector<QWidget*> actions_;
};

} // namespace modern
