#pragma once

#include "skins/TextPainter.h"

#include <QAbstractButton>

#include <optional>

namespace retro {

// One tab of the browser window: its label, a count when it has one and the down arrow when it opens
// a menu. The selected tab is inverted. It is checkable only to announce its selected state; a tap
// never changes that state, the view it shows does.
class Tab : public QAbstractButton {
public:
    static constexpr int maxWidth = 240;

    explicit Tab(bool menuArrow, QWidget* parent = nullptr);

    void sync(const QString& label, const std::optional<QString>& count, bool selected);
    const QString& label() const { return label_.text(); }
    std::optional<QString> count() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override {}

private:
    bool menuArrow_;
    TextPainter label_;
    TextPainter count_;
};

} // namespace retro
