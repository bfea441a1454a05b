#pragma once

#include "skins/TextPainter.h"

#include <QWidget>

class AppLocalizations;

namespace modern {

// What covers the window while files are dragged over it: a veil, an orange frame and an invitation
// to drop them.
class DropOverlay : public QWidget {
public:
    explicit DropOverlay(QWidget* parent = nullptr);

    void sync(const AppLocalizations& texts);
    const QString& title() const { return title_.text(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TextPainter title_;
    TextPainter hint_;
};

} // namespace modern
