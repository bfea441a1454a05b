#include "support/Fixtures.h"
#include "support/QtApp.h"

#include "skins/AppFonts.h"
#include "skins/TextPainter.h"
#include "skins/TextStyle.h"
#include "skins/modern/TextStyles.h"
#include "skins/retro/TextStyles.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

namespace {

const QString bundled = QStringLiteral(QZ_BIN_DIR "/data/fonts/");
const QString debian = QStringLiteral("/usr/share/fonts/truetype/");

// Every (family, weight) the skins ask for must land on its own static face, not on a neighbouring
// weight, a synthesised bold or a fallback family. Two faces are the same when their header tables
// (revision, dates and checksum) are.
TEST(AppFonts, EverySkinFamilyAndWeightResolvesToItsExactFace) {
    ASSERT_TRUE(registerAppFonts(bundled).isEmpty());
    struct Case {
        QString family;
        int weight;
        QString file;
    };
    const Case cases[] = {
        {appFonts::sora, 400, bundled + "sora/sora-latin-400-normal.woff2"},
        {appFonts::sora, 500, bundled + "sora/sora-latin-500-normal.woff2"},
        {appFonts::sora, 600, bundled + "sora/sora-latin-600-normal.woff2"},
        {appFonts::sora, 700, bundled + "sora/sora-latin-700-normal.woff2"},
        {appFonts::pixelifySans, 400, bundled + "pixelify-sans/pixelify-sans-latin-400-normal.woff2"},
        {appFonts::pixelifySans, 500, bundled + "pixelify-sans/pixelify-sans-latin-500-normal.woff2"},
        {appFonts::pixelifySans, 600, bundled + "pixelify-sans/pixelify-sans-latin-600-normal.woff2"},
        {appFonts::pixelifySans, 700, bundled + "pixelify-sans/pixelify-sans-latin-700-normal.woff2"},
        {appFonts::silkscreen, 400, bundled + "silkscreen/silkscreen-latin-400-normal.woff2"},
        {appFonts::vt323, 400, bundled + "vt323/vt323-latin-400-normal.woff2"},
        {appFonts::jetBrainsMono, 400, debian + "jetbrains-mono/JetBrainsMono-Regular.ttf"},
        {appFonts::jetBrainsMono, 600, debian + "jetbrains-mono/JetBrainsMono-SemiBold.ttf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family.toStdString() + " " + std::to_string(c.weight));
        QFont font(c.family);
        font.setWeight(static_cast<QFont::Weight>(c.weight));
        font.setPixelSize(20);
        const QRawFont resolved = QRawFont::fromFont(font);
        const QRawFont expected(c.file, 20);
        ASSERT_TRUE(expected.isValid()) << c.file.toStdString();
        EXPECT_EQ(resolved.familyName().toLower(), expected.familyName().toLower());
        EXPECT_EQ(resolved.styleName(), expected.styleName());
        EXPECT_EQ(resolved.fontTable("head"), expected.fontTable("head"));
    }
}

// A skin's own faces come at its first showing; the other skin's wait for that skin.
TEST(AppFonts, EachSkinRegistersItsOwnFacesWhenFirstShown) {
    const auto known = [](const QString& family) { return QFontDatabase::families().contains(family); };
    const QStringList pixelFaces = {QStringLiteral("VT323"), QStringLiteral("Silkscreen"),
                                    QStringLiteral("Pixelify Sans")};
    ASSERT_FALSE(known(QStringLiteral("Sora")));
    for (const QString& family : pixelFaces) {
        ASSERT_FALSE(known(family)) << family.toStdString();
    }
    ASSERT_TRUE(registerSkinFonts(bundled, Skin::modern).isEmpty());
    EXPECT_TRUE(known(QStringLiteral("Sora")));
    for (const QString& family : pixelFaces) {
        EXPECT_FALSE(known(family)) << family.toStdString();
    }
    ASSERT_TRUE(registerSkinFonts(bundled, Skin::retro).isEmpty());
    for (const QString& family : pixelFaces) {
        EXPECT_TRUE(known(family)) << family.toStdString();
    }
}

// Debian ships the icon font three times over (TTF, WOFF, WOFF2); any of them serves.
TEST(AppFonts, TheIconFontIsThere) {
    const QRawFont icons = QRawFont::fromFont(QFont(appFonts::materialIcons));
    EXPECT_EQ(icons.familyName(), appFonts::materialIcons);
    EXPECT_NE(icons.glyphIndexesForString(QStringLiteral("play_arrow")).value(0), 0U);
}

// The faces that draw the text in the font, lower-cased.
std::set<std::string> facesOf(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    std::set<std::string> faces;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        faces.insert(run.rawFont().familyName().toLower().toStdString());
    }
    return faces;
}

// Han characters take the forms of the app's language whatever the desktop's locale; every other
// character keeps the skin's own face.
TEST(AppFonts, HanCharactersTakeTheFormsOfTheLanguage) {
    ASSERT_TRUE(registerAppFonts(bundled).isEmpty());
    struct Case {
        const char* language;
        QString family;
        int weight;
        QString text;
        std::set<std::string> faces;
    };
    const std::string sc = "noto sans cjk sc";
    const std::string jp = "noto sans cjk jp";
    const Case cases[] = {
        {"zh", appFonts::sora, 400, QStringLiteral("设置"), {sc}},
        {"zh", appFonts::sora, 700, QStringLiteral("直骨"), {sc}},
        {"ja", appFonts::sora, 400, QStringLiteral("直骨"), {jp}},
        {"ja", appFonts::vt323, 400, QStringLiteral("設定"), {jp}},
        {"zh", appFonts::pixelifySans, 700, QStringLiteral("直"), {sc}},
        {"zh", appFonts::sora, 400, QStringLiteral("Mix 直"), {"sora", sc}},
        {"ja", appFonts::jetBrainsMono, 400, QStringLiteral("0:42"), {"jetbrains mono"}},
        {"zh", appFonts::pixelifySans, 400, QStringLiteral("abc"), {"pixelify sans"}},
        {"en", appFonts::jetBrainsMono, 400, QStringLiteral("miniaudio"), {"jetbrains mono"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.family.toStdString() + " " + c.text.toStdString());
        setHanFacesFor(QString::fromLatin1(c.language));
        TextStyle style;
        style.family = c.family;
        style.weight = c.weight;
        EXPECT_EQ(facesOf(c.text, style.font()), c.faces);
    }
    setHanFacesFor(QStringLiteral("en"));
}

// A text laid out before the language changed draws in the new language's forms afterwards.
TEST(AppFonts, ALaidOutTextFollowsTheLanguage) {
    ASSERT_TRUE(registerAppFonts(bundled).isEmpty());
    TextStyle style;
    style.family = appFonts::sora;
    style.size = 40;
    style.color = Qt::black;
    const auto draw = [&](const TextPainter& text) {
        QImage image(200, 60, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        text.paint(painter, QRectF(0, 0, 200, 60));
        return image;
    };
    const auto fresh = [&] {
        auto text = std::make_unique<TextPainter>();
        text->setStyle(style);
        text->setText(QStringLiteral("直骨"));
        return text;
    };
    setHanFacesFor(QStringLiteral("ja"));
    const std::unique_ptr<TextPainter> kept = fresh();
    const QImage japanese = draw(*kept);
    setHanFacesFor(QStringLiteral("zh"));
    const QImage chinese = draw(*fresh());
    EXPECT_NE(japanese, chinese) << "the two forms should differ";
    EXPECT_EQ(draw(*kept), chinese);
    setHanFacesFor(QStringLiteral("en"));
}

// The retro skin's faces are drawn on a pixel grid: each letter stays a glyph of its own (Pixelify
// Sans would join "fi" into one, so that "files" read "Ales"), and every pixel is either the text's or
// the background's. The modern skin's Sora, drawn smooth, shows the check sees blur.
TEST(AppFonts, ThePixelFacesKeepTheirLettersApartAndSharp) {
    ASSERT_TRUE(registerAppFonts(bundled).isEmpty());
    struct Case {
        const char* name;
        TextStyle style;
        bool pixelFace;
    };
    const Case cases[] = {
        {"pixel 16", retro::pixel(16), true},
        {"pixel 17, weight 600", retro::pixel(17, retro::palette::ink, 1.15, 600), true},
        {"pixel 26, weight 700", retro::pixel(26, retro::palette::ink, std::nullopt, 700), true},
        {"silk 12", retro::silk(12), true},
        {"vt 22", retro::vt(22), true},
        {"sora 16", modern::sora(16, 400, Qt::black), false},
    };
    const QStringList texts = {QStringLiteral("files"), QStringLiteral("filter"), QStringLiteral("Whole file"),
                               QStringLiteral("fluffier affix")};
    for (const Case& c : cases) {
        for (const QString& text : texts) {
            SCOPED_TRACE(std::string(c.name) + ": " + text.toStdString());
            if (c.pixelFace) {
                QTextLayout layout(text, c.style.font());
                layout.beginLayout();
                layout.createLine();
                layout.endLayout();
                qsizetype glyphs = 0;
                for (const QGlyphRun& run : layout.glyphRuns()) {
                    glyphs += run.glyphIndexes().size();
                }
                EXPECT_EQ(glyphs, text.size());
            }
            TextPainter painter;
            painter.setStyle(c.style.withColor(Qt::black));
            painter.setText(text);
            QImage image(320, 60, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter on(&image);
            on.setRenderHint(QPainter::TextAntialiasing);
            painter.paint(on, image.rect());
            on.end();
            int inked = 0;
            int between = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb pixel = image.pixel(x, y);
                    inked += pixel == qRgb(0, 0, 0) ? 1 : 0;
                    between += pixel != qRgb(0, 0, 0) && pixel != qRgb(255, 255, 255) ? 1 : 0;
                }
            }
            EXPECT_GT(inked, 20);
            EXPECT_EQ(between > 0, !c.pixelFace) << between << " pixels between ink and paper";
        }
    }
}

// Only the faces are tried, whatever the case of their suffix and however deep they lie; a licence
// beside them is no face that failed.
TEST(AppFonts, ReportsTheFacesItCannotLoad) {
    qz::test::TempDir folder;
    std::filesystem::create_directory(folder.path() / "package");
    const auto write = [&folder](const char* name) {
        const QString path = QString::fromStdString((folder.path() / name).string());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("wOF2 and nothing else");
        return path;
    };
    const QStringList broken{write("broken.woff2"), write("package/BROKEN.TTF")};
    write("package/LICENSE");
    QStringList failed = registerAppFonts(QString::fromStdString(folder.path().string()));
    failed.sort();
    EXPECT_EQ(failed, broken);
}

} // namespace
