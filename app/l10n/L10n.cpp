/*
 * Stores the text catalogue on a widget as a dynamic property and finds it again by climbing the
 * parent chain.
 */
#include "l10n/L10n.h"

#include <QVariant>
#include <QWidget>

#include <stdexcept>

namespace {

using Provided = std::shared_ptr<const AppLocalizations>;
constexpr char property[] = "quaverlark.l10n";

} // namespace

void provideAppLocalizations(QWidget* view, std::shared_ptr<const AppLocalizations> texts) {
    view->setProperty(property, QVariant::fromValue(Provided(std::move(texts))));
}

const AppLocalizations& AppLocalizations::of(const QWidget* context) {
    for (auto* widget = context; widget; widget = widget->parentWidget()) {
        const auto value = widget->property(property);
        // An invalid variant means this widget provides nothing, so the climb goes on. The
        // reference returned lives as long as some shared_ptr holds the catalogue, so it should
        // not be kept across a change of catalogue.
        if (value.isValid())
            return *value.value<Provided>();
    }
    throw std::logic_error("no text catalogue is provided above this view");
}

const AppLocalizations& l10n(const QWidget* context) {
    return AppLocalizations::of(context);
}

QWidget* appLocalizationsRoot(QWidget* view) {
    QWidget* root = nullptr;
    for (QWidget* widget = view; widget; widget = widget->parentWidget()) {
        if (widget->property(property).isValid()) {
            // No early exit: later hits overwrite earlier ones, leaving the outermost.
            root = widget;
        }
    }
    return root;
}
