#include "skins/OverlayHost.h"

#include "l10n/L10n.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

constexpr char hostProperty[] = "quaverlark.overlayHost";

} // namespace

OverlayHost* OverlayHost::open(QWidget* context, QWidget* dialog, const Options& options,
                               std::function<void()> dismissed) {
    // In the program the application's root view fills the runner's window; laid over that view, not
    // over the window above it, dialogs can still read the catalogue it provides.
    QWidget* root = appLocalizationsRoot(context);
    return new OverlayHost(root != nullptr ? root : context->window(), dialog, options, std::move(dismissed));
}

OverlayHost* OverlayHost::of(const QWidget* dialog) {
    return qobject_cast<OverlayHost*>(dialog->property(hostProperty).value<QObject*>());
}

OverlayHost::OverlayHost(QWidget* window, QWidget* dialog, const Options& options, std::function<void()> dismissed)
    : QWidget(window), dialog_(dialog), options_(options), dismissed_(std::move(dismissed)),
      previousFocus_(window->focusWidget()) {
    setFocusPolicy(Qt::StrongFocus);
    dialog_->setParent(this);
    dialog_->setProperty(hostProperty, QVariant::fromValue<QObject*>(this));
    window->installEventFilter(this);
    place();
    show();
    raise();
    dialog_->show();
    dialog_->setFocus(Qt::PopupFocusReason);
    if (!dialog_->hasFocus()) {
        setFocus(Qt::PopupFocusReason);
    }
}

void OverlayHost::place() {
    setGeometry(parentWidget()->rect());
    const QRect free = rect().adjusted(options_.margin, options_.margin, -options_.margin, -options_.margin);
    const QSize hint = dialog_->sizeHint();
    const int width =
        std::clamp(hint.width(), std::min(dialog_->minimumSizeHint().width(), free.width()), free.width());
    int height = dialog_->hasHeightForWidth() ? dialog_->heightForWidth(width) : hint.height();
    height = std::min(std::max(height, 0), free.height());
    dialog_->setGeometry(free.x() + (free.width() - width) / 2, free.y() + (free.height() - height) / 2, width, height);
}

bool OverlayHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        place();
    } else if (watched == parentWidget() && event->type() == QEvent::ChildAdded) {
        // Views added to the window later stay beneath the dialog.
        raise();
    }
    return QWidget::eventFilter(watched, event);
}

void OverlayHost::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), options_.barrier);
}

void OverlayHost::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (options_.dismissible && !dialog_->geometry().contains(event->position().toPoint())) {
        dismiss();
    }
}

void OverlayHost::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && options_.dismissible) {
        dismiss();
        return;
    }
    // Keys stay inside the dialog: nothing beneath it reacts while it is open.
    event->accept();
}

void OverlayHost::finish() {
    close(false);
}

void OverlayHost::dismiss() {
    close(true);
}

void OverlayHost::close(bool runDismissed) {
    if (closing_) {
        return;
    }
    closing_ = true;
    parentWidget()->removeEventFilter(this);
    hide();
    if (previousFocus_) {
        previousFocus_->setFocus(Qt::PopupFocusReason);
    }
    auto dismissed = std::move(dismissed_);
    deleteLater();
    if (runDismissed && dismissed) {
        dismissed();
    }
}
