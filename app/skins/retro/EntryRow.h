#pragma once

#include "skins/TextPainter.h"

#include "core/Track.h"

#include <QAbstractButton>

#include <functional>

class AppLocalizations;
class QMenu;

namespace retro {

class IconMenu;

// One entry of a list: its number (the drag handle), file name, location and more menu. The current
// row is inverted. Checkable only to announce the current flag; a tap runs the row's action.
class EntryRow : public QAbstractButton {
public:
    static constexpr int rowHeight = 44;
    static constexpr int left = 12;
    static constexpr int right = 18;
    static constexpr int numberWidth = 40;
    static constexpr int locationWidth = 220;
    static constexpr int menuWidth = 32;

    using Entries = std::function<void(QMenu&)>;
    // Where the pointer dragging the number is, in global coordinates, and whether it was let go.
    using Drag = std::function<void(QPoint, bool)>;

    explicit EntryRow(QWidget* parent = nullptr);

    void sync(const AppLocalizations& texts, int index, const Track& track, bool current);
    void setTap(std::function<void()> tap) { tap_ = std::move(tap); }
    void setEntries(Entries entries) { entries_ = std::move(entries); }
    void setDrag(Drag drag) { drag_ = std::move(drag); }

    int index() const { return index_; }
    const QString& number() const { return number_.text(); }
    const QString& name() const { return name_.text(); }
    const QString& location() const { return location_.text(); }
    IconMenu* menu() const { return menu_; }
    // The number column, where a drag starts.
    QRect handle() const { return {left, 0, numberWidth, rowHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void nextCheckState() override {}

private:
    int index_ = -1;
    // What the texts were made from.
    Track shown_;
    QString locale_;
    TextPainter number_;
    TextPainter name_;
    TextPainter location_;
    IconMenu* menu_;
    std::function<void()> tap_;
    Entries entries_;
    Drag drag_;
    // Set while the number is held; dragging once the pointer moved far enough.
    std::optional<QPoint> held_;
    bool dragging_ = false;
};

} // namespace retro
