#pragma once

#include "l10n/AppLocalizations.h"
#include "update/UpdateException.h"
#include "update/UpdateManifest.h"

#include <QString>

#include <functional>

#include <optional>

class QWidget;
class Updates;

// The words both skins use for the update state, so that each screen reads the same.
QString updateTitle(const AppLocalizations& texts, const Updates& updates);
QString updateMessage(const AppLocalizations& texts, const Updates& updates);
QString updateProblem(const AppLocalizations& texts, const UpdateException& problem);
QString updateBadge(const AppLocalizations& texts, const Updates& updates);
// The release notes in the texts' language.
QString updateNotes(const AppLocalizations& texts, const UpdateManifest& manifest);
// The main button's label, when the stage has one.
std::optional<QString> updateAction(const AppLocalizations& texts, const Updates& updates);
std::optional<QString> updateDismiss(const AppLocalizations& texts, const Updates& updates);
// What the main button does: checks again while no update is known, else installs it.
void runUpdateAction(Updates& updates);
// The download's whole percentage.
int updatePercent(const Updates& updates);
// Opens the skin's update dialog through `show` once for an update that a silent check found, after
// the current build of the screen, while the context is still shown.
void announceUpdate(QWidget* context, Updates* updates, std::function<void(QWidget*, Updates&)> show);
