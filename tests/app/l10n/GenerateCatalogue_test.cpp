/*
 * Runs the script that builds the catalogues from the JSON text files and checks which mistakes it
 * refuses. generate() copies the texts to a temporary folder, lets the caller alter one language,
 * runs the script there and returns its exit code and error output, so the real texts stay as they
 * are.
 */
#include "support/Fixtures.h"

#include <QProcess>
#include <QString>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

const fs::path texts = fs::path(QZ_SOURCE_DIR) / "app/l10n/texts";

Json read(const fs::path& path) {
    std::ifstream in(path);
    return Json::parse(in);
}

// The stream is a temporary, so the file is flushed and closed by the end of the statement, before
// the generator starts reading it.
void write(const fs::path& path, const Json& value) {
    std::ofstream(path) << value.dump(2);
}

struct Outcome {
    int exitCode;
    QString errors;
};

// Runs the generator on a copy of the text files with one language changed by `edit`.
Outcome generate(const std::string& language, const std::function<void(Json&)>& edit) {
    qz::test::TempDir folder;
    const fs::path copy = folder.path() / "texts";
    fs::copy(texts, copy);
    Json file = read(copy / (language + ".json"));
    edit(file);
    write(copy / (language + ".json"), file);
    QProcess generator;
    // Arguments go to the interpreter as a list, with no shell between, so paths with spaces need
    // no quoting.
    generator.start(QStringLiteral(QZ_PYTHON),
                    {QStringLiteral(QZ_SOURCE_DIR "/scripts/gen_l10n.py"), QStringLiteral("--texts"),
                     QString::fromStdString(copy.string()), QStringLiteral("--out"),
                     QString::fromStdString((folder.path() / "out").string())});
    generator.waitForFinished(60000);
    return {generator.exitCode(), QString::fromUtf8(generator.readAllStandardError())};
}

// A translator's slip stops the build with the file and key named, instead of producing a catalogue
// that shows a raw placeholder or drops a value.
TEST(GenerateCatalogue, RefusesTextFilesWithMistakes) {
    struct Case {
        const char* mistake;
        std::string language;
        std::function<void(Json&)> edit;
        const char* message;
    };
    // Each row changes one thing in a copy of the real file, so the message can be tied to that
    // change. Messages are fragments: those about plural forms stop before the list of forms. In
    // the misspelt row {count} is missing as well, yet the unknown {cuont} is what must be
    // reported.
    const Case cases[] = {
        {"missing key", "it", [](Json& f) { f.erase("ok"); }, "it.json: missing keys ['ok']"},
        {"unknown key", "de", [](Json& f) { f["okay"] = "OK"; }, "de.json: unknown keys ['okay']"},
        {"misspelt placeholder", "fr", [](Json& f) { f["tracks"]["other"] = "{cuont} morceaux"; },
         "fr.json: tracks.other: unknown placeholder(s) ['cuont']"},
        {"value left out", "es", [](Json& f) { f["deletePlaylistTitle"] = "¿Borrar?"; },
         "es.json: deletePlaylistTitle: {playlist} is missing"},
        {"count left out of the other form", "pt", [](Json& f) { f["tracks"]["other"] = "faixas"; },
         "pt.json: tracks.other: {count} is missing"},
        {"form too many", "ja", [](Json& f) { f["tracks"]["many"] = "x"; }, "ja.json: tracks: expected the forms"},
        {"zero form missing", "zh", [](Json& f) { f["playlistWithTracks"]["notFound"].erase("zero"); },
         "zh.json: playlistWithTracks.notFound: expected the forms"},
        {"stray brace", "de", [](Json& f) { f["exportProgress"] = "Export… {position"; },
         "de.json: exportProgress: a brace that is no placeholder"},
        {"value twice", "it", [](Json& f) { f["updateBadge"] = "{version} {version}"; },
         "it.json: updateBadge: {version} appears more than once"},
        {"forms in place of a text", "fr",
         [](Json& f) {
             f["ok"] = Json{{"one", "OK"}, {"other", "OK"}};
         },
         "fr.json: ok: expected a text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mistake);
        const Outcome run = generate(c.language, c.edit);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.errors.contains(QString::fromUtf8(c.message))) << run.errors.toStdString();
    }
}

// The rule on placeholders isn't symmetric: {count} may not be dropped where English has it, as
// the faixas row shows, but may be added to a form where English does without it.
TEST(GenerateCatalogue, AcceptsACountShownWhereEnglishLeavesItOut) {
    const Outcome run = generate("es", [](Json& f) { f["alreadyQueued"]["other"] = "Las {count} ya están en la cola"; });
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
}

} // namespace
