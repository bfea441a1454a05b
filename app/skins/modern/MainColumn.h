#pragma once

#include "skins/modern/NowPlaying.h"
#include "skins/modern/ScopePanel.h"
#include "skins/modern/VividtonePanel.h"

#include <QWidget>

namespace modern {

// The now-playing page's column: the card, and under it the oscilloscope beside Vividtone. Wide, the
// lower row fills the height left, down to a least height; narrow, it is 300 px high.
class MainColumn : public QWidget {
public:
    static constexpr int leastLowerHeight = 240;
    static constexpr int narrowLowerHeight = 300;

    MainColumn(PlayerController& controller, std::function<void()> showLibrary, QWidget* parent = nullptr);

    void setWide(bool wide);
    bool wide() const { return wide_; }
    void sync(const AppLocalizations& texts);

    NowPlaying* nowPlaying() const { return nowPlaying_; }
    QWidget* lowerRow() const { return lower_; }
    ScopePanel* scope() const { return scope_; }
    VividtonePanel* vividtone() const { return vividtone_; }

private:
    NowPlaying* nowPlaying_;
    QWidget* lower_;
    ScopePanel* scope_;
    VividtonePanel* vividtone_;
    bool wide_ = true;
};

} // namespace modern
