#include "support/QtApp.h"

#include "skins/TextPainter.h"
#include "skins/TextView.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

TextStyle plain(qreal size = 16.0) {
    TextStyle style;
    style.family = QStringLiteral("DejaVu Sans");
    style.size = size;
    style.color = QColor(0xFF, 0x8A, 0x3D);
    return style;
}

TEST(TextPainter, ShowsMarkupAndAmpersandsAsWritten) {
    for (const QString& text :
         {QStringLiteral("<b>x</b>.mod"), QStringLiteral("Tom & Jerry &amp; co"), QStringLiteral("&Open")}) {
        TextPainter painter;
        painter.setStyle(plain());
        painter.setText(text);
        EXPECT_EQ(painter.lines(1000), QStringList{text});
        EXPECT_FALSE(painter.elided(1000));
    }
}

TEST(TextPainter, KeepsToItsLinesAndCutsTheLastWithAnEllipsis) {
    const QString words = QStringLiteral("one two three four five six seven eight nine ten eleven twelve");
    struct Case {
        int maxLines;
        qreal width;
        int lines;
        bool elided;
    };
    for (const Case& c : {Case{1, 80, 1, true}, Case{2, 80, 2, true}, Case{0, 80, -1, false}, Case{1, 2000, 1, false},
                          Case{3, 2000, 1, false}}) {
        SCOPED_TRACE(testing::Message() << c.maxLines << " lines at " << c.width);
        TextPainter painter;
        painter.setStyle(plain());
        painter.setMaxLines(c.maxLines);
        painter.setText(words);
        const QStringList lines = painter.lines(c.width);
        EXPECT_EQ(painter.elided(c.width), c.elided);
        if (c.lines > 0) {
            EXPECT_EQ(lines.size(), c.lines);
        } else {
            EXPECT_GT(lines.size(), 3);
            EXPECT_EQ(lines.join(QString()).remove(QLatin1Char(' ')), QString(words).remove(QLatin1Char(' ')));
        }
        EXPECT_EQ(lines.last().endsWith(QChar(0x2026)), c.elided);
        EXPECT_DOUBLE_EQ(painter.size(c.width).height(), lines.size() * painter.lineHeight());
        EXPECT_LE(painter.size(c.width).width(), c.width);
    }
}

TEST(TextPainter, LineHeightAndLetterSpacingComeFromTheStyle) {
    TextStyle tall = plain(20);
    tall.height = 1.5;
    TextPainter painter;
    painter.setStyle(tall);
    painter.setMaxLines(0);
    painter.setText(QStringLiteral("a\nb\nc"));
    EXPECT_DOUBLE_EQ(painter.lineHeight(), 30.0);
    EXPECT_DOUBLE_EQ(painter.size(500).height(), 90.0);
    painter.setText(QString());
    EXPECT_DOUBLE_EQ(painter.size(500).height(), 30.0);

    TextPainter tight;
    tight.setStyle(plain());
    tight.setText(QStringLiteral("abcd"));
    TextStyle spaced = plain();
    spaced.spacing = 2.0;
    TextPainter loose;
    loose.setStyle(spaced);
    loose.setText(QStringLiteral("abcd"));
    EXPECT_NEAR(loose.naturalWidth() - tight.naturalWidth(), 8.0, 1.0);
}

TEST(TextPainter, SettersReportOnlyChanges) {
    TextPainter painter;
    EXPECT_TRUE(painter.setText(QStringLiteral("x")));
    EXPECT_FALSE(painter.setText(QStringLiteral("x")));
    EXPECT_TRUE(painter.setStyle(plain()));
    EXPECT_FALSE(painter.setStyle(plain()));
    EXPECT_FALSE(painter.setMaxLines(1));
    EXPECT_TRUE(painter.setMaxLines(2));
}

// The ink lies in the lines allowed, in the style's colour, and nothing is drawn below them.
TEST(TextPainter, PaintsOnlyTheLinesItKeeps) {
    TextStyle style = plain(20);
    style.height = 1.5;
    TextView view(style, 2);
    view.setText(QStringLiteral("MMMM MMMM MMMM MMMM MMMM MMMM MMMM MMMM"));
    view.resize(120, 200);
    QImage image(view.size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    int lowest = -1;
    bool orange = false;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel != Qt::black) {
                lowest = y;
                orange = orange || (pixel.red() > 200 && pixel.green() > 100 && pixel.blue() < 100);
            }
        }
    }
    EXPECT_TRUE(orange);
    EXPECT_GT(lowest, 30);
    EXPECT_LT(lowest, 60);
    EXPECT_EQ(view.heightForWidth(120), 60);
}

} // namespace
