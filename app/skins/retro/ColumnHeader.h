#pragma once

#include "skins/TextPainter.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class AppLocalizations;

namespace retro {

struct Column {
    QString label;
    // None takes the width the other columns leave.
    std::optional<int> width;
};

// The entry lists' columns: number, track, location and the rows' more menu.
std::vector<Column> entryColumns(const AppLocalizations& texts);

// The labels of a list's columns over an ink line.
class ColumnHeader : public QWidget {
public:
    static constexpr int padding = 12;

    explicit ColumnHeader(QWidget* parent = nullptr);

    void sync(const std::vector<Column>& columns);
    const std::vector<Column>& columns() const { return columns_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<Column> columns_;
    std::vector<std::unique_ptr<TextPainter>> labels_;
};

} // namespace retro
