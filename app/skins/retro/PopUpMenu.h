#pragma once

#include "skins/TextPainter.h"

#include <QAbstractButton>
#include <QPointer>

#include <functional>

class QMenu;

namespace retro {

// A button with a hard shadow that shows its label and the down arrow; a tap opens the menu its
// entries fill, or closes it when it is open.
class PopUpMenu : public QAbstractButton {
public:
    // Fills the menu at each opening, so that the entries are those of that moment.
    using Entries = std::function<void(QMenu&)>;

    explicit PopUpMenu(Entries entries, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    QMenu* menu() const { return menu_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void toggle();

    Entries entries_;
    TextPainter label_;
    QPointer<QMenu> menu_;
};

} // namespace retro
