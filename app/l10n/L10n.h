#pragma once

#include "l10n/AppLocalizations.h"

#include <memory>

class QWidget;

// Makes `texts` the catalogue of `view` and of every widget below it that has no nearer one; the root
// view calls it with its delegate's catalogue whenever its locale changes. UI thread only.
void provideAppLocalizations(QWidget* view, std::shared_ptr<const AppLocalizations> texts);

// The catalogue at a view's place in the widget tree, AppLocalizations::of: views write
// l10n(this).<key>(). Throws std::logic_error for a widget outside every provided tree.
const AppLocalizations& l10n(const QWidget* context);

// The outermost view at or above `view` that provides a catalogue (the application's root view), or
// null when none does.
QWidget* appLocalizationsRoot(QWidget* view);
