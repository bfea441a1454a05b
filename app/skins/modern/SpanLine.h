#pragma once

#include "skins/modern/SubsongSpans.h"

#include <QWidget>

namespace modern {

// One line made of runs of text in different styles.
class SpanLine : public QWidget {
public:
    explicit SpanLine(QWidget* parent = nullptr);

    void setSpans(const std::vector<TextSpan>& spans);
    const std::vector<TextSpan>& spans() const { return spans_; }
    QString text() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<TextSpan> spans_;
};

} // namespace modern
