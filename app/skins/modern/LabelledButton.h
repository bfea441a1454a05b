#pragma once

#include "skins/TextPainter.h"
#include "skins/modern/Pressable.h"

namespace modern {

// A button with a text label, which is also its accessible name. Subclasses style and place it.
class LabelledButton : public Pressable {
public:
    using Pressable::Pressable;

    void setLabel(const QString& label);
    const QString& label() const { return label_.text(); }

protected:
    TextPainter label_;
};

} // namespace modern
