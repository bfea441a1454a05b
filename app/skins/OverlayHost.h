#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>

// An in-window modal dialog: a barrier over the whole window, which takes every pointer event meant
// for the views beneath, and the dialog centred on it. The dialog completes through its own callbacks
// and then calls finish(); a tap on the barrier, or Escape, closes it without a result (dismissed
// runs) unless the dialog is one that only its own buttons may close. Being a child of the window,
// grabs of the window show it. UI thread only.
class OverlayHost : public QWidget {
    Q_OBJECT

public:
    struct Options {
        // The barrier's colour, usually a dark veil.
        QColor barrier = QColor(0, 0, 0, 140);
        // Whether a tap on the barrier or Escape closes the dialog.
        bool dismissible = true;
        // The space kept free between the dialog and the window's edges.
        int margin = 24;
    };

    // Lays the dialog over the window of `context`, taking ownership of it, and gives it the focus.
    static OverlayHost* open(QWidget* context, QWidget* dialog, const Options& options,
                             std::function<void()> dismissed = {});
    // The host that shows the dialog, or null.
    static OverlayHost* of(const QWidget* dialog);

    QWidget* dialog() const { return dialog_; }
    // Closes the dialog after it completed; dismissed does not run.
    void finish();
    // Closes the dialog without a result, as a tap on the barrier does; dismissed runs.
    void dismiss();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    OverlayHost(QWidget* window, QWidget* dialog, const Options& options, std::function<void()> dismissed);
    void place();
    void close(bool runDismissed);

    QWidget* dialog_;
    Options options_;
    std::function<void()> dismissed_;
    QPointer<QWidget> previousFocus_;
    bool closing_ = false;
};
