#pragma once

#include "skins/modern/Box.h"
#include "skins/modern/Segment.h"

#include <functional>
#include <optional>

class AppLocalizations;

namespace modern {

// The A/B switch: "A" hears the original, "B" hears Vividtone. Only the segment not selected acts.
class CompareSwitch : public Box {
public:
    explicit CompareSwitch(std::function<void()> toggle, QWidget* parent = nullptr);

    void sync(const AppLocalizations& texts, bool comparing);
    Segment* original() const { return a_; }
    Segment* processed() const { return b_; }

private:
    std::function<void()> toggle_;
    Segment* a_;
    Segment* b_;
    std::optional<bool> comparing_;
};

} // namespace modern
