#pragma once

#include "RuledRow.h"

#include "core/ScanStatus.h"

class AppLocalizations;
class TextView;

namespace retro {

class PainterView;

// How the library's scan is going: the strip, filling by the files checked once they are counted and
// sliding on while they are, and the counts.
class ScanProgress : public RuledRow {
public:
    explicit ScanProgress(QWidget* parent = nullptr);

    // Stopping: the scan has ended running but a new folder waits for it.
    void sync(const AppLocalizations& texts, const ScanStatus& scan);

    const QString& text() const;

private:
    PainterView* strip_;
    TextView* text_;
};

} // namespace retro
