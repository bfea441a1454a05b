/*
 * Maps choices to names and back. The reverse tries each listed choice, so a new enumerator needs
 * both a case in the switch and a place in that list.
 */
#include "SoundFontChoice.h"

QString soundFontChoiceName(SoundFontChoice choice) {
    switch (choice) {
    case SoundFontChoice::included:
        return QStringLiteral("included");
    case SoundFontChoice::custom:
        return QStringLiteral("custom");
    case SoundFontChoice::fm:
        return QStringLiteral("fm");
    }
    return {};
}

std::optional<SoundFontChoice> soundFontChoiceFromName(const QString& name) {
    for (SoundFontChoice choice : {SoundFontChoice::included, SoundFontChoice::custom, SoundFontChoice::fm}) {
        if (name == soundFontChoiceName(choice)) {
            return choice;
        }
    }
    return std::nullopt;
}
