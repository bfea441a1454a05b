#pragma once

#include "skins/TextPainter.h"

#include <QTimer>
#include <QWidget>

namespace modern {

// The floating bar that confirms the listener's actions, 420 px wide at the bottom of the window. A new
// message replaces the one shown at once, and each stays for the bar's duration from its own arrival.
class MessageBar : public QWidget {
    Q_OBJECT

public:
    // The bar of the context's window, made on first use.
    static MessageBar* of(QWidget* context);
    // How long each message stays; 2 seconds unless a test shortens it.
    static void setDuration(int ms);

    void showMessage(const QString& text);
    const QString& text() const { return text_.text(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit MessageBar(QWidget* window);
    void place();

    TextPainter text_;
    QTimer timer_;
};

// Shows the text in the message bar of the context's window.
void notify(QWidget* context, const QString& text);

} // namespace modern
