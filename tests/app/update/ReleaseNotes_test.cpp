/*
 * Checks how releaseNotes() chooses one language's text from notes divided by lines such as [en],
 * with the text before the first tag serving as Italian.
 */
#include "update/ReleaseNotes.h"

#include <gtest/gtest.h>

namespace {

TEST(ReleaseNotes, PicksTheSectionOfTheLanguageThenEnglishThenItalian) {
    struct Case {
        const char* notes;
        const char* language;
        const char* shown;
    };
    // A tag is a lowercase code alone on its line, with spaces around it allowed. Sections with
    // the same tag are joined, and if all sections are empty the whole text is shown, trimmed.
    const Case cases[] = {
        {"Solo testo.", "de", "Solo testo."},
        {"[en]\nFaster.\n[de]\nSchneller.", "de", "Schneller."},
        {"[en]\nFaster.\n[de]\nSchneller.", "pt", "Faster."},
        {"Più veloce.\n[en]\nFaster.", "it", "Più veloce."},
        {"Più veloce.\n[ja]\n速い。", "fr", "Più veloce."},
        {"[EN]\nFaster.\n[e]\nx", "en", "[EN]\nFaster.\n[e]\nx"},
        {"Prima\n  [en]  \nFaster.\n[eng]\nLonger tag.", "en", "Faster."},
        {"[eng]\nLonger tag.", "eng", "Longer tag."},
        {"[en]\nOne.\n[de]\nEins.\n[en]\nTwo.", "en", "One.\nTwo."},
        {"[en]\r\n  Faster.\r\nLine two.\r\n[de]\r\nSchneller.\r\n", "en", "Faster.\r\nLine two."},
        {"[en]\n[de]\n", "de", "[en]\n[de]"},
        {"  \n", "en", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(releaseNotes(QString::fromUtf8(c.notes), QString::fromUtf8(c.language)), QString::fromUtf8(c.shown))
            << c.notes << " / " << c.language;
    }
}

} // namespace
