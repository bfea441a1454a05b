#include "skins/FittingScrollArea.h"

#include <QEvent>
#include <QLayout>

#include <algorithm>

FittingScrollArea::FittingScrollArea(QWidget* content, QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setWidget(content);
    // setWidget turns the content's background on.
    content->setAutoFillBackground(false);
}

QSize FittingScrollArea::sizeHint() const {
    const int width = widget()->sizeHint().width() + 2 * frameWidth();
    return {width, heightForWidth(width)};
}

QSize FittingScrollArea::minimumSizeHint() const {
    return {QScrollArea::minimumSizeHint().width(), 0};
}

int FittingScrollArea::heightForWidth(int width) const {
    return std::min(contentHeight(width - 2 * frameWidth()) + 2 * frameWidth(), maximumHeight());
}

int FittingScrollArea::contentHeight(int width) const {
    const QWidget* content = widget();
    return content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
}

void FittingScrollArea::followContent() {
    const QRect inside = contentsRect();
    const bool fits = contentHeight(inside.width()) <= inside.height();
    setVerticalScrollBarPolicy(fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
}

bool FittingScrollArea::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget() && event->type() == QEvent::LayoutRequest) {
        // Nested layouts forget their old heights only when the content's layout activates.
        if (QLayout* layout = widget()->layout()) {
            layout->activate();
        }
        // The height cached for this view's width is stale too.
        updateGeometry();
        followContent();
    }
    return QScrollArea::eventFilter(watched, event);
}

void FittingScrollArea::resizeEvent(QResizeEvent* event) {
    followContent();
    QScrollArea::resizeEvent(event);
}
