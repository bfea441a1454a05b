#include "skins/modern/InitialsTile.h"

#include "skins/IconFont.h"
#include "skins/modern/Blur.h"
#include "skins/modern/Palette.h"
#include "skins/modern/Shapes.h"
#include "skins/modern/TextStyles.h"

#include <QPainter>
#include <QPainterPath>

namespace modern {

namespace {

// Room under and around the large tile for its shadow.
constexpr int shadowRoom = 16;

} // namespace

InitialsTile::InitialsTile(int size, qreal letterSize, bool large, QWidget* parent)
    : QWidget(parent), size_(size), large_(large) {
    letters_.setStyle(sora(letterSize, 700, Palette::window));
    letters_.setAlignment(large ? Qt::AlignLeft | Qt::AlignBottom : Qt::AlignCenter);
    const int room = large ? shadowRoom : 0;
    setFixedSize(size + 2 * room, size + 2 * room);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void InitialsTile::setInitials(const std::optional<QString>& initials) {
    if (initials != initials_) {
        initials_ = initials;
        letters_.setText(initials.value_or(QString()));
        update();
    }
}

void InitialsTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int room = large_ ? shadowRoom : 0;
    const QRectF tile(room, room, size_, size_);
    const qreal radius = large_ ? 28.0 : 12.0;
    if (!initials_) {
        paintBox(painter, tile, radius, Palette::raised);
        paintIcon(painter, tile, Icon::musicNote, Palette::labelText, size_ * 0.45);
        return;
    }
    if (large_) {
        QPainterPath shadow;
        shadow.addRoundedRect(tile.adjusted(8, 14, -8, 4), radius, radius);
        QColor violet = Palette::violet;
        paintBlurred(painter, shadow, Qt::NoPen, violet, 10.0, 0.45);
    }
    paintBox(painter, tile, radius, accentGradient());
    const qreal inset = large_ ? 14.0 : 0.0;
    letters_.paint(painter, tile.adjusted(inset, inset, -inset, -inset + (large_ ? 2.0 : 0.0)));
}

} // namespace modern
