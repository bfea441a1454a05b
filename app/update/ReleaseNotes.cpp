#include "ReleaseNotes.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

QString releaseNotes(const QString& notes, const QString& language) {
    static const QRegularExpression tag(QStringLiteral("^\\s*\\[([a-z]{2,3})\\]\\s*$"));
    QHash<QString, QStringList> sections;
    QString current = QStringLiteral("it");
    sections[current];
    for (const QString& line : notes.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = tag.match(line);
        if (match.hasMatch()) {
            current = match.captured(1);
            sections[current];
        } else {
            sections[current].append(line);
        }
    }
    for (const QString& code : {language, QStringLiteral("en"), QStringLiteral("it")}) {
        const QString text = sections.value(code).join(QLatin1Char('\n')).trimmed();
        if (!text.isEmpty()) {
            return text;
        }
    }
    return notes.trimmed();
}
