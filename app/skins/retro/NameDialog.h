#pragma once

#include "l10n/AppLocalizations.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace retro {

class TextField;

// Asks for a name: one field holding the initial name, selected as a whole so that typing replaces
// it. Submitting trims the text; an empty one, Cancel and a tap outside complete with none.
class NameDialog : public QWidget {
    Q_OBJECT

public:
    using Done = std::function<void(std::optional<QString>)>;

    NameDialog(const AppLocalizations& texts, const QString& title, const QString& confirmLabel, const QString& initial,
               Done done, QWidget* parent = nullptr);

    TextField* field() const { return field_; }
    void submit();

private:
    void finish(std::optional<QString> name);

    TextField* field_;
    Done done_;
};

// Opens the name dialog over the context's window; done runs once, with the name or with none.
void askName(QWidget* context, const QString& confirmLabel, const QString& title, NameDialog::Done done,
             const QString& initial = QString());

} // namespace retro
