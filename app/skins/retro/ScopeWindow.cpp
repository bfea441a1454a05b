#include "ScopeWindow.h"

#include "Box.h"
#include "PainterView.h"
#include "SteppedScopePainter.h"
#include "TextStyles.h"

#include "player/PlayerController.h"
#include "skins/TextView.h"

#include <QPainter>
#include <QVBoxLayout>

namespace retro {

namespace {

// The label strip of a screen: the label over an ink rule.
class LabelStrip : public QWidget {
public:
    explicit LabelStrip(TextView* label) {
        setFixedHeight(30);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(10, 0, 10, 2);
        layout->addWidget(label, 0, Qt::AlignVCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(0, height() - 2, width(), 2, QColor::fromRgba(palette::ink));
    }
};

} // namespace

ScopeWindow::ScopeWindow(PlayerController& controller, QWidget* parent)
    : Window(new QWidget, true, parent), controller_(controller) {
    auto* column = new QVBoxLayout(child());
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);
    for (int channel = 0; channel < 2; ++channel) {
        auto* box = new Box(0);
        auto* inside = new QVBoxLayout(box);
        inside->setContentsMargins(0, 0, 0, 0);
        inside->setSpacing(0);
        labels_[channel] = new TextView(silk(11));
        inside->addWidget(new LabelStrip(labels_[channel]));
        auto* screen = new PainterView(std::make_unique<SteppedScopePainter>(controller.scope(), channel));
        screen->setAutoFillBackground(true);
        QPalette inked = screen->palette();
        inked.setColor(QPalette::Window, QColor::fromRgba(palette::ink));
        screen->setPalette(inked);
        screen->setMinimumHeight(24);
        inside->addWidget(screen, 1);
        screens_[channel] = screen;
        column->addWidget(box, 1);
    }
}

void ScopeWindow::sync(const AppLocalizations& texts) {
    setTitle(texts.oscilloscope());
    labels_[0]->setText(texts.leftChannel().toUpper());
    labels_[1]->setText(texts.rightChannel().toUpper());
    for (int channel = 0; channel < 2; ++channel) {
        screens_[channel]->setPainter(std::make_unique<SteppedScopePainter>(controller_.scope(), channel));
    }
}

} // namespace retro
