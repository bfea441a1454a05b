#pragma once

#include "skins/TextView.h"
#include "skins/modern/Box.h"
#include "skins/modern/ScopePainter.h"

namespace modern {

// A well holding one channel's label and its trace.
class ScopeTile : public Box {
public:
    ScopeTile(int channel, QWidget* parent = nullptr);

    void sync(const QString& label, const PlayerController::ScopeBuffer& samples);
    ScopePainter* trace() const { return trace_; }

private:
    TextView* label_;
    ScopePainter* trace_;
};

} // namespace modern
