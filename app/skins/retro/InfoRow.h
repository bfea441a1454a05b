#pragma once

#include <QWidget>

class TextView;

namespace retro {

// A label, a dotted leader filling the middle, and the value right-aligned and cut to fit. Values of
// digits, spaces, "/" and ":" show in the terminal face.
class InfoRow : public QWidget {
public:
    explicit InfoRow(QWidget* parent = nullptr);

    void set(const QString& label, const QString& value);
    TextView* label() const { return label_; }
    TextView* value() const { return value_; }

private:
    TextView* label_;
    TextView* value_;
};

} // namespace retro
