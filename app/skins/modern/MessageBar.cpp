#include "skins/modern/MessageBar.h"

#include "skins/modern/Palette.h"
#include "skins/modern/Shapes.h"
#include "skins/modern/TextStyles.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

namespace modern {

namespace {

constexpr int barWidth = 420;
constexpr int padding = 16;
constexpr int bottomGap = 24;
int duration = 2000;

} // namespace

MessageBar* MessageBar::of(QWidget* context) {
    QWidget* window = context->window();
    if (auto* bar = window->findChild<MessageBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        return bar;
    }
    return new MessageBar(window);
}

void MessageBar::setDuration(int ms) {
    duration = ms;
}

MessageBar::MessageBar(QWidget* window) : QWidget(window) {
    text_.setStyle(sora(14, 500, Palette::text));
    text_.setMaxLines(0);
    text_.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &QWidget::hide);
    window->installEventFilter(this);
    hide();
}

void MessageBar::showMessage(const QString& text) {
    text_.setText(text);
    setAccessibleName(text);
    place();
    show();
    raise();
    update();
    timer_.start(duration);
}

void MessageBar::place() {
    const QWidget* window = parentWidget();
    const int width = std::min(barWidth, window->width() - 2 * bottomGap);
    const int height = static_cast<int>(std::ceil(text_.size(width - 2 * padding).height())) + 2 * padding;
    setGeometry((window->width() - width) / 2, window->height() - bottomGap - height, width, height);
}

bool MessageBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) {
        place();
    }
    return QWidget::eventFilter(watched, event);
}

void MessageBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintBox(painter, rect(), 14.0, Palette::raised, Palette::border);
    text_.paint(painter, rect().adjusted(padding, padding, -padding, -padding));
}

void notify(QWidget* context, const QString& text) {
    MessageBar::of(context)->showMessage(text);
}

} // namespace modern
