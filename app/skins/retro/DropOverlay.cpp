#include "DropOverlay.h"

#include "Icons.h"
#include "PixelIcon.h"
#include "ShadePainter.h"
#include "TextStyles.h"
#include "Window.h"

#include "l10n/AppLocalizations.h"

#include "skins/TextView.h"

#include <QPainter>
#include <QVBoxLayout>

namespace retro {

namespace {

constexpr int windowWidth = 460;

} // namespace

DropOverlay::DropOverlay(QWidget* parent)
    : QWidget(parent), window_(new Window(new QWidget, false, this)),
      title_(new TextView(pixel(26, palette::ink, std::nullopt, 700))),
      hint_(new TextView(vt(20, palette::ink, 1.1), 0)) {
    auto* column = new QVBoxLayout(window_->child());
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(12);
    column->addWidget(new PixelIcon(icons::folder, 48, palette::ink), 0, Qt::AlignHCenter);
    title_->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    hint_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(title_);
    column->addWidget(hint_);
}

void DropOverlay::sync(const AppLocalizations& texts) {
    window_->setTitle(texts.dropWindowTitle());
    title_->setText(texts.dropTitle());
    hint_->setText(texts.dropHint());
    resizeEvent(nullptr);
}

void DropOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    ShadePainter().paint(painter, QSizeF(size()));
}

void DropOverlay::resizeEvent(QResizeEvent*) {
    const int width = windowWidth + Window::shadowOffset;
    const int height =
        window_->heightForWidth(width) > 0 ? window_->heightForWidth(width) : window_->sizeHint().height();
    window_->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}

} // namespace retro
