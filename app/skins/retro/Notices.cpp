#include "Notices.h"

#include <QWidget>

namespace retro {

Notices::Notices(QWidget* owner, std::function<void(const QString&)> sayNotice)
    : QObject(owner), sayNotice_(std::move(sayNotice)) {}

const Notices* Notices::of(const QWidget* context) {
    for (const QWidget* view = context; view != nullptr; view = view->parentWidget()) {
        if (const auto* notices = view->findChild<Notices*>(QString(), Qt::FindDirectChildrenOnly)) {
            return notices;
        }
    }
    return nullptr;
}

void say(const QWidget* context, const QString& text) {
    if (const Notices* notices = Notices::of(context)) {
        notices->sayNotice(text);
    }
}

} // namespace retro
