#include "skins/SubsongChoice.h"

#include "player/PlayerController.h"

#include <QPointer>
#include <QWidget>

std::vector<SubsongOption> subsongOptions(const AppLocalizations& texts, const Track& track,
                                          const std::optional<std::vector<std::optional<double>>>& durations) {
    std::vector<SubsongOption> options{{std::nullopt, texts.wholeFile(), texts.wholeFileDetail(), !track.subsong}};
    if (durations) {
        for (std::size_t i = 0; i < durations->size(); ++i) {
            const std::optional<double>& length = (*durations)[i];
            const int subsong = static_cast<int>(i);
            options.push_back({subsong, texts.subsongLabel(static_cast<qint64>(i) + 1),
                               length ? formatTime(*length) : QString(), track.subsong == subsong});
        }
    }
    return options;
}

std::optional<int> typedSubsong(const QString& text) {
    bool ok = false;
    // toInt refuses what does not fit, as it refuses letters.
    const int number = text.trimmed().toInt(&ok);
    if (!ok || number < 1) {
        return std::nullopt;
    }
    return number - 1;
}

SubsongDone applySubsong(QWidget* context, const Track& track, SubsongSetter setter,
                         std::function<void(QWidget*)> refused) {
    return [context = QPointer<QWidget>(context), current = track.subsong, setter = std::move(setter),
            refused = std::move(refused)](std::optional<SubsongChoice> choice) {
        if (!choice || choice->subsong == current || !context || !context->isVisible()) {
            return;
        }
        if (setter(choice->subsong) == false) {
            refused(context);
        }
    };
}
