#pragma once

#include "skins/IconFont.h"
#include "skins/modern/LabelledButton.h"

#include <optional>

namespace modern {

// One step of the library's location: a folder name, after a chevron unless it is the first, with a
// home icon for the music folder. The current one is brighter and bolder and takes no taps.
class Crumb : public LabelledButton {
public:
    Crumb(bool home, bool chevron, QWidget* parent = nullptr);

    void setCrumb(const QString& label, std::function<void()> open);
    bool current() const { return inert(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int leading() const;

    bool home_;
    bool chevron_;
};

} // namespace modern
