#pragma once

#include "skins/TextStyle.h"

#include <QString>

#include <vector>

class AppLocalizations;

namespace modern {

struct TextSpan {
    QString text;
    TextStyle style;

    bool operator==(const TextSpan&) const = default;
};

// "Subsong n of m" with the number in the bold style, wherever the language puts it.
std::vector<TextSpan> subsongSpans(const AppLocalizations& texts, int number, int total, const TextStyle& base,
                                   const TextStyle& bold);

} // namespace modern
