#include "skins/modern/DialogFrame.h"

#include "skins/OverlayHost.h"
#include "skins/modern/Palette.h"
#include "skins/modern/Shapes.h"
#include "skins/modern/TextStyles.h"
#include "skins/modern/Theme.h"

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace modern {

namespace {

constexpr int padding = 24;
constexpr int titleGap = 16;
constexpr int actionsGap = 20;
constexpr int actionSpacing = 8;

} // namespace

DialogFrame::DialogFrame(int maximumWidth, QWidget* body, const std::vector<QWidget*>& actions, QWidget* parent)
    : QWidget(parent), maximumWidth_(maximumWidth), title_(new TextView(sora(18, 600), 0, this)), body_(body),
      scroller_(new QScrollArea(this)), actions_(actions) {
    scroller_->setFrameShape(QFrame::NoFrame);
    scroller_->setWidgetResizable(true);
    scroller_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller_->viewport()->setAutoFillBackground(false);
    styleScrollBar(*scroller_->verticalScrollBar());
    scroller_->setWidget(body_);
    // setWidget turns the body's background on; the frame paints the dialog's own.
    body_->setAutoFillBackground(false);
    for (QWidget* action : actions_) {
        action->setParent(this);
    }
}

void DialogFrame::setTitle(const QString& title) {
    title_->setText(title);
}

QSize DialogFrame::sizeHint() const {
    return {maximumWidth_, heightForWidth(maximumWidth_)};
}

int DialogFrame::heightForWidth(int width) const {
    return arrange(std::min(width, maximumWidth_), false);
}

int DialogFrame::arrange(int width, bool place) const {
    const int inner = width - 2 * padding;
    int y = padding;
    const int titleHeight = title_->heightForWidth(inner);
    if (place) {
        title_->setGeometry(padding, y, inner, titleHeight);
    }
    y += titleHeight + titleGap;

    // The actions, right-aligned, wrapping onto rows from the bottom up.
    std::vector<std::vector<QWidget*>> rows(1);
    int rowWidth = 0;
    for (QWidget* action : actions_) {
        if (action->isHidden()) {
            continue;
        }
        const int w = action->sizeHint().width();
        if (!rows.back().empty() && rowWidth + actionSpacing + w > inner) {
            rows.emplace_back();
            rowWidth = 0;
        }
        rowWidth += (rows.back().empty() ? 0 : actionSpacing) + w;
        rows.back().push_back(action);
    }
    int actionsHeight = 0;
    for (const auto& row : rows) {
        int rowHeight = 0;
        for (QWidget* action : row) {
            rowHeight = std::max(rowHeight, action->sizeHint().height());
        }
        actionsHeight += rowHeight + (actionsHeight > 0 ? actionSpacing : 0);
    }

    const int bodyWant = body_->hasHeightForWidth() ? body_->heightForWidth(inner) : body_->sizeHint().height();
    const int fixed = y + actionsGap + actionsHeight + padding;
    const int bodyHeight = place ? std::max(0, std::min(bodyWant, height() - fixed)) : bodyWant;
    if (place) {
        scroller_->setGeometry(padding, y, inner, bodyHeight);
        int rowTop = y + bodyHeight + actionsGap;
        for (const auto& row : rows) {
            int x = padding + inner;
            int rowHeight = 0;
            for (auto it = row.rbegin(); it != row.rend(); ++it) {
                const QSize size = (*it)->sizeHint();
                x -= size.width();
                (*it)->setGeometry(x, rowTop, size.width(), size.height());
                x -= actionSpacing;
                rowHeight = std::max(rowHeight, size.height());
            }
            rowTop += rowHeight + actionSpacing;
        }
    }
    return fixed + bodyHeight;
}

void DialogFrame::refit() {
    updateGeometry();
    arrange(width(), true);
    for (QWidget* view = parentWidget(); view != nullptr; view = view->parentWidget()) {
        if (OverlayHost* host = qobject_cast<OverlayHost*>(view)) {
            host->place();
            break;
        }
    }
}

void DialogFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange(width(), true);
}

void DialogFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintBox(painter, rect(), 24.0, Palette::panel, Palette::border);
}

} // namespace modern
