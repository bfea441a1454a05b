/*
 * Maps skins to names and back, the reverse comparing against skinName so both directions share
 * one spelling.
 */
#include "Skin.h"

QString skinName(Skin skin) {
    return skin == Skin::modern ? QStringLiteral("modern") : QStringLiteral("retro");
}

std::optional<Skin> skinFromName(const QString& name) {
    for (Skin skin : {Skin::modern, Skin::retro}) {
        if (name == skinName(skin)) {
            return skin;
        }
    }
    return std::nullopt;
}
