#pragma once

#include "core/ScanStatus.h"

#include <QWidget>

class AppLocalizations;
class TextView;

namespace modern {

class UpdateProgress;

// How far the library's scan is: a thin bar (running while the files are still counted) over one
// line of text; while a new folder waits for the old scan to stop, that it is stopping.
class ScanProgress : public QWidget {
public:
    explicit ScanProgress(QWidget* parent = nullptr);

    void sync(const AppLocalizations& texts, const ScanStatus& scan);
    UpdateProgress* bar() const { return bar_; }
    TextView* text() const { return text_; }

private:
    UpdateProgress* bar_;
    TextView* text_;
};

} // namespace modern
