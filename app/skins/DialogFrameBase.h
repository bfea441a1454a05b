#pragma once

#include "skins/TextView.h"

#include <QMargins>
#include <QWidget>

#include <vector>

class QScrollArea;

// The frame of every dialog of both skins: the title, the body (scrolling when the window is too short)
// and the actions right-aligned in a row that wraps; never wider than its maximum width. Each skin
// paints its own box around them and says how far inside it they lie.
class DialogFrameBase : public QWidget {
public:
    struct Metrics {
        // From the frame's edges to its content; a skin's shadow belongs in it.
        QMargins padding;
        int titleGap = 0;
        int actionsGap = 0;
        int actionSpacing = 0;
    };

    DialogFrameBase(int maximumWidth, TextView* title, QWidget* body, const std::vector<QWidget*>& actions,
                    const Metrics& metrics, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    const QString& title() const { return title_->text(); }
    // Lays the frame out again after its body or its shown actions changed, and fits the dialog
    // around it. Hidden actions take no place.
    void refit();
    QWidget* body() const { return body_; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    QScrollArea* scroller() const { return scroller_; }
    // Texts that took another height, a section shown or hidden: the dialog fits itself again, so
    // that new texts neither scroll nor leave a gap.
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Places the children at the width and returns the height they take.
    int arrange(int width, bool place) const;

    int maximumWidth_;
    Metrics metrics_;
    TextView* title_;
    QWidget* body_;
    QScrollArea* scroller_;
    std::vector<QWidget*> actions_;
};
