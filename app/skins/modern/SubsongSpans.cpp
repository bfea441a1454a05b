#include "skins/modern/SubsongSpans.h"

#include "l10n/AppLocalizations.h"

namespace modern {

std::vector<TextSpan> subsongSpans(const AppLocalizations& texts, int number, int total, const TextStyle& base,
                                   const TextStyle& bold) {
    // The number goes in as a character no translation contains, and the text is split around it.
    const QString marker(QChar(u'\0'));
    const QString whole = texts.subsongOf(QString::number(total), marker);
    const qsizetype at = whole.indexOf(marker);
    std::vector<TextSpan> spans;
    spans.push_back({at < 0 ? whole : whole.left(at), base});
    spans.push_back({QString::number(number), bold});
    if (at >= 0 && at + 1 < whole.size()) {
        spans.push_back({whole.mid(at + 1), base});
    }
    return spans;
}

} // namespace modern
