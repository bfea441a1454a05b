#include "AppFonts.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QToolTip>
#include <QWidget>

#include <dlfcn.h>

namespace {

struct HanFaces {
    QStringList families;
    int generation = 0;
};

HanFaces& hanFaces() {
    static HanFaces faces;
    return faces;
}

} // namespace

QString bundledFontFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&bundledFontFolder), &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath() + QStringLiteral("/fonts");
}

QStringList registerAppFonts(const QString& folder) {
    QStringList failed;
    // Suffixes rather than name filters: Qt turns those into regular expressions, and compiling them
    // would load the expression engine's code at every start for nothing else.
    QDirIterator faces(folder, QDir::Files, QDirIterator::Subdirectories);
    while (faces.hasNext()) {
        const QString face = faces.next();
        if (!face.endsWith(QLatin1String(".woff2"), Qt::CaseInsensitive) &&
            !face.endsWith(QLatin1String(".ttf"), Qt::CaseInsensitive)) {
            continue;
        }
        if (QFontDatabase::addApplicationFont(face) < 0) {
            failed.push_back(face);
        }
    }
    QFont::insertSubstitution(appFonts::jetBrainsMono, QStringLiteral("JetBrains Mono"));
    QFont::insertSubstitution(appFonts::pixelifySans, QStringLiteral("Pixelify Sans"));
    return failed;
}

QStringList registerSkinFonts(const QString& folder, Skin skin) {
    static QStringList registered;
    const QStringList packages =
        skin == Skin::modern
            ? QStringList{QStringLiteral("sora")}
            : QStringList{QStringLiteral("pixelify-sans"), QStringLiteral("silkscreen"), QStringLiteral("vt323")};
    QStringList failed;
    for (const QString& package : packages) {
        if (!registered.contains(package)) {
            registered.push_back(package);
            failed += registerAppFonts(folder + QLatin1Char('/') + package);
        }
    }
    return failed;
}

void setHanFacesFor(const QString& language) {
    // Qt 6.4 keys the fonts it caches by the number of extra families, not by their names: the two
    // lists differ in length so that neither language gets the other's cached faces.
    QStringList families;
    if (language == QLatin1String("zh")) {
        families = {QStringLiteral("Noto Sans CJK SC")};
    } else if (language == QLatin1String("ja")) {
        families = {QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Sans CJK SC")};
    }
    HanFaces& faces = hanFaces();
    if (families != faces.families) {
        faces.families = families;
        ++faces.generation;
    }
}

QFont withHanFaces(QFont font) {
    const QStringList own = font.families();
    if (own.isEmpty()) {
        return font;
    }
    // In a list of families Qt looks up no substitutes of its own: the skins' names need theirs.
    const QStringList families = QStringList{own.front()} + QFont::substitutes(own.front()) + hanFaces().families;
    if (families != own) {
        font.setFamilies(families);
    }
    return font;
}

int hanFacesGeneration() {
    return hanFaces().generation;
}

void refreshHanFaces(QWidget* root) {
    QToolTip::setFont(withHanFaces(QToolTip::font()));
    const QList<QWidget*> below = root->findChildren<QWidget*>();
    for (QWidget* widget : below) {
        if (widget->testAttribute(Qt::WA_SetFont)) {
            widget->setFont(withHanFaces(widget->font()));
        }
    }
    root->update();
}
