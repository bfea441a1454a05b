#include "skins/SettingsContent.h"

#include "l10n/LocaleChoice.h"
#include "player/PlayerController.h"
#include "skins/SkinText.h"

#include <QFileInfo>

namespace {

// The automatic entry names the language it gives now.
QString languageLabel(const AppLocalizations& texts, const QString& code) {
    return code.isEmpty() ? texts.languageAutomatic(languageName(resolveLocale(QString()).language))
                          : languageName(code);
}

// The SoundFont that comes with the program is a link to one of the system's: it is named after the
// file the link leads to, not after the link.
QString includedFile(const QString& path) {
    const QString target = QFileInfo(path).canonicalFilePath();
    return target.isEmpty() ? path : target;
}

QString fallbackSoundFont(SoundFontChoice choice, const QString& included, const QString& custom) {
    switch (choice) {
    case SoundFontChoice::included:
        return includedFile(included);
    case SoundFontChoice::custom:
        return custom.isEmpty() ? includedFile(included) : custom;
    case SoundFontChoice::fm:
        break;
    }
    return {};
}

} // namespace

std::vector<SettingsChoice> languageChoices(const AppLocalizations& texts, const PlayerController& controller) {
    std::vector<SettingsChoice> choices;
    for (const QString& code : QStringList{QString()} + supportedLanguages) {
        choices.push_back({code, languageLabel(texts, code), controller.language() == code});
    }
    return choices;
}

std::vector<SettingsChoice> soundCanvasChoices(const AppLocalizations& texts, const PlayerController& controller) {
    const std::vector<RolandDevice> canvases = controller.soundCanvases();
    if (canvases.empty()) {
        return {};
    }
    std::vector<SettingsChoice> choices{
        {QString(), texts.rolandAutomaticWith(rolandName(texts, canvases.front().name)), false}};
    for (const RolandDevice& device : canvases) {
        choices.push_back({device.name, rolandName(texts, device.name), false});
    }
    for (SettingsChoice& choice : choices) {
        choice.selected = controller.rolandDevice() == choice.value;
    }
    return choices;
}

SoundFontChoices soundFontChoices(const AppLocalizations& texts, const PlayerController& controller) {
    const QString& included = controller.includedSoundFont();
    const QString& custom = controller.customSoundFont();
    const SoundFontChoice choice = controller.soundFontChoice();
    return {!included.isEmpty(),
            texts.soundFontIncluded(soundFontName(includedFile(included))),
            choice == SoundFontChoice::included,
            custom.isEmpty() ? texts.soundFontOther() : texts.soundFontCustom(soundFontName(custom)),
            choice == SoundFontChoice::custom && !custom.isEmpty(),
            texts.soundFontFm(),
            choice == SoundFontChoice::fm};
}

QString rolandSummaryOf(const AppLocalizations& texts, const PlayerController& controller) {
    return rolandSummary(
        texts, controller.rolandDevices(),
        fallbackSoundFont(controller.soundFontChoice(), controller.includedSoundFont(), controller.customSoundFont()));
}
