#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QWidget;

namespace retro {

// Carries the skin's notice operation down to every view below the widget it is placed on; views
// find it by walking up their parents, so replacing it rebuilds nothing.
class Notices : public QObject {
    Q_OBJECT

public:
    Notices(QWidget* owner, std::function<void(const QString&)> sayNotice);

    void sayNotice(const QString& text) const { sayNotice_(text); }
    // The nearest one above the context, or null.
    static const Notices* of(const QWidget* context);

private:
    std::function<void(const QString&)> sayNotice_;
};

// Puts the text into the mascot's speech bubble for a while; dropped when no skin is above the context.
void say(const QWidget* context, const QString& text);

} // namespace retro
