#pragma once

#include "core/Skin.h"

#include <QFont>
#include <QString>
#include <QStringList>

class QWidget;

// The font families as the skins name them. JetBrainsMono and PixelifySans are not the fonts' own
// family names; registerAppFonts maps them, so a QFont of either name finds the face.
namespace appFonts {
inline const QString sora = QStringLiteral("Sora");
inline const QString jetBrainsMono = QStringLiteral("JetBrainsMono");
inline const QString pixelifySans = QStringLiteral("PixelifySans");
inline const QString silkscreen = QStringLiteral("Silkscreen");
inline const QString vt323 = QStringLiteral("VT323");
inline const QString materialIcons = QStringLiteral("Material Icons");
} // namespace appFonts

// "fonts" in the folder app.so was loaded from (bin/data/fonts).
QString bundledFontFolder();

// Registers every face below the folder with the application and maps the skins' family names.
// Returns the files that could not be registered. UI thread, after the QApplication exists.
QStringList registerAppFonts(const QString& folder);

// registerAppFonts for the bundled faces the skin draws with, below the folder, each package once: the
// other skin's faces wait until it is first shown, which spares the start registering them. UI thread.
QStringList registerSkinFonts(const QString& folder, Skin skin);

// Chinese and Japanese write many of the same characters in different forms, and Qt falls back to the
// forms of the desktop's locale. The app's language picks the faces tried after each family: Noto Sans
// CJK SC for Chinese, JP for Japanese, none for the others. UI thread.
void setHanFacesFor(const QString& language);
// The font that tries the language's faces after its own family.
QFont withHanFaces(QFont font);
// Changes with the faces, so that laid-out texts know to lay out again.
int hanFacesGeneration();
// Gives the fonts set on the widgets below `root` and on tooltips the current faces.
void refreshHanFaces(QWidget* root);
