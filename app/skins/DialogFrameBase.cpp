#include "skins/DialogFrameBase.h"

#include "skins/FittingScrollArea.h"
#include "skins/OverlayHost.h"

#include <algorithm>

DialogFrameBase::DialogFrameBase(int maximumWidth, TextView* title, QWidget* body,
                                 const std::vector<QWidget*>& actions, const Metrics& metrics, QWidget* parent)
    : QWidget(parent), maximumWidth_(maximumWidth), metrics_(metrics), title_(title), body_(body),
      scroller_(new FittingScrollArea(body, this)), actions_(actions) {
    title_->setParent(this);
    for (QWidget* action : actions_) {
        action->setParent(this);
    }
}

void DialogFrameBase::setTitle(const QString& title) {
    title_->setText(title);
}

QSize DialogFrameBase::sizeHint() const {
    return {maximumWidth_, heightForWidth(maximumWidth_)};
}

int DialogFrameBase::heightForWidth(int width) const {
    return arrange(std::min(width, maximumWidth_), false);
}

int DialogFrameBase::arrange(int width, bool place) const {
    const QMargins& padding = metrics_.padding;
    const int inner = width - padding.left() - padding.right();
    int y = padding.top();
    const int titleHeight = title_->heightForWidth(inner);
    if (place) {
        title_->setGeometry(padding.left(), y, inner, titleHeight);
    }
    y += titleHeight + metrics_.titleGap;

    // The actions, right-aligned, wrapping onto further rows.
    std::vector<std::vector<QWidget*>> rows(1);
    int rowWidth = 0;
    for (QWidget* action : actions_) {
        if (action->isHidden()) {
            continue;
        }
        const int w = action->sizeHint().width();
        if (!rows.back().empty() && rowWidth + metrics_.actionSpacing + w > inner) {
            rows.emplace_back();
            rowWidth = 0;
        }
        rowWidth += (rows.back().empty() ? 0 : metrics_.actionSpacing) + w;
        rows.back().push_back(action);
    }
    std::vector<int> rowHeights;
    int actionsHeight = 0;
    for (const auto& row : rows) {
        int rowHeight = 0;
        for (QWidget* action : row) {
            rowHeight = std::max(rowHeight, action->sizeHint().height());
        }
        rowHeights.push_back(rowHeight);
        actionsHeight += rowHeight + (actionsHeight > 0 ? metrics_.actionSpacing : 0);
    }

    const int bodyWant = body_->hasHeightForWidth() ? body_->heightForWidth(inner) : body_->sizeHint().height();
    const int fixed = y + metrics_.actionsGap + actionsHeight + padding.bottom();
    const int bodyHeight = place ? std::max(0, std::min(bodyWant, height() - fixed)) : bodyWant;
    if (place) {
        scroller_->setGeometry(padding.left(), y, inner, bodyHeight);
        int rowTop = y + bodyHeight + metrics_.actionsGap;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const auto& row = rows[r];
            const int rowHeight = rowHeights[r];
            // Centred on the row: a primary button may wear a ring that the others do not.
            int x = padding.left() + inner;
            for (auto it = row.rbegin(); it != row.rend(); ++it) {
                const QSize size = (*it)->sizeHint();
                x -= size.width();
                (*it)->setGeometry(x, rowTop + (rowHeight - size.height()) / 2, size.width(), size.height());
                x -= metrics_.actionSpacing;
            }
            rowTop += rowHeight + metrics_.actionSpacing;
        }
    }
    return fixed + bodyHeight;
}

void DialogFrameBase::refit() {
    updateGeometry();
    arrange(width(), true);
    for (QWidget* view = parentWidget(); view != nullptr; view = view->parentWidget()) {
        if (OverlayHost* host = qobject_cast<OverlayHost*>(view)) {
            host->place();
            break;
        }
    }
}

void DialogFrameBase::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange(width(), true);
}
