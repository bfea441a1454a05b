#pragma once

#include <QScrollArea>

// A scroll area that a layout makes as tall as its content needs at the width it gets, up to its
// maximum height, and that shows its scroll bar only while the content does not fit at its full
// width: a plain scroll area keeps a bar that narrowed the content into more lines. The view around
// it paints the background.
class FittingScrollArea : public QScrollArea {
public:
    explicit FittingScrollArea(QWidget* content, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // As short as its content may be: the scroll bar's own minimum would stretch a short content.
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int contentHeight(int width) const;
    void followContent();
};
