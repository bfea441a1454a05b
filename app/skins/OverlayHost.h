#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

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

    // Lays the dialog over the application's root view around `context` (its window when no view provides
    // a catalogue), taking ownership of it, and gives it the focus.
    static OverlayHost* open(QWidget* context, QWidget* dialog, const Options& options,
                             std::function<void()> dismissed = {});
    // The host that shows the dialog, or null.
    static OverlayHost* of(const QWidget* dialog);

    QWidget* dialog() const { return dialog_; }
    // Closes the dialog after it completed; dismissed does not run.
    void finish();
    // Closes the dialog without a result, as a tap on the barrier does; dismissed runs.
    void dismiss();
    // Centres the dialog at its size for the window's width, again after its content changed.
    void place();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    OverlayHost(QWidget* window, QWidget* dialog, const Options& options, std::function<void()> dismissed);
    void close(bool runDismissed);

    QWidget* dialog_;
    Options options_;
    std::function<void()> dismissed_;
    QPointer<QWidget> previousFocus_;
    bool closing_ = false;
};

// Opens the dialog that `make` builds around an answer callback; `done` runs once, with the dialog's
// answer or, when the barrier or Escape closed it, with `none`.
template <typename Answer, typename Make>
void askInOverlay(QWidget* context, std::function<void(Answer)> done, Answer none, Make make) {
    auto shared = std::make_shared<std::function<void(Answer)>>(std::move(done));
    QWidget* dialog = make([shared](Answer answer) { (*shared)(std::move(answer)); });
    OverlayHost::open(context, dialog, {}, [shared, none] { (*shared)(none); });
}

// Closes the dialog, then hands its answer on once; later calls do nothing.
template <typename Answer> void answerFromOverlay(QWidget* dialog, std::function<void(Answer)>& done, Answer answer) {
    std::function<void(Answer)> once = std::move(done);
    done = nullptr;
    if (OverlayHost* host = OverlayHost::of(dialog)) {
        host->finish();
    }
    if (once) {
        once(std::move(answer));
    }
}
