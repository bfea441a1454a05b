#pragma once

#include "embed/BinaryMessenger.h"
#include "embed/StandardMethodCodec.h"

#include <QStringList>
#include <QWidget>

#include <functional>

// The drop target a skin places around its whole window. The runner reports files dragged over the
// window and dropped on it over "quaverlark/drop"; while they are over it the overlay covers the
// content (pointer events still reach the content), and dropped paths go to onDrop. With several drop
// views alive, the one made last receives the calls. UI thread only; the messenger outlives the view.
class FileDrop : public QWidget {
    Q_OBJECT

public:
    // Takes the overlay and the child as its own.
    FileDrop(embed::BinaryMessenger& messenger, std::function<void(const QStringList&)> onDrop, QWidget* overlay,
             QWidget* child, QWidget* parent = nullptr);
    ~FileDrop() override;

    bool dragging() const { return dragging_; }
    // The view that receives the drop channel's calls, or null.
    static FileDrop* active();

    // "enter", "exit" and "drop" (a list of paths, or null). Throws std::invalid_argument for a drop
    // argument of another kind, after the overlay went.
    void handle(const embed::MethodCall& call);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setDragging(bool dragging);

    embed::BinaryMessenger& messenger_;
    std::function<void(const QStringList&)> onDrop_;
    QWidget* overlay_;
    QWidget* child_;
    bool dragging_ = false;
};
