#include "support/Fixtures.h"
#include "support/QtApp.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

using nlohmann::json;

namespace {

namespace fs = std::filesystem;

// The loader in a fresh process: a copy of the probe program in a folder of its own, with whatever
// the case puts beside it.
class LoaderRun {
public:
    LoaderRun() {
        fs::copy_file(QZ_CORE_PROBE, program());
        fs::permissions(program(), fs::perms::owner_all);
    }

    fs::path folder() const { return folder_.path(); }
    fs::path program() const { return folder() / "quaverlark"; }

    void placeLibrary(const char* library) const { fs::copy_file(library, folder() / "libquaverlark.so"); }
    void placeData() const {
        fs::create_directory(folder() / "uade-data");
        fs::create_directory(folder() / "soundfonts");
        std::ofstream(folder() / "soundfonts" / "default.sf2") << "RIFF";
    }

    // Runs the steps with QUAVERLARK_CORE unset, or set to the value given.
    void run(const QStringList& steps, const std::optional<std::string>& core) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("QUAVERLARK_CORE");
        if (core) {
            environment.insert("QUAVERLARK_CORE", QString::fromStdString(*core));
        }
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QString::fromStdString(program().string()), steps);
        ASSERT_TRUE(process.waitForFinished(60000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        output_ = process.readAllStandardOutput().split('\n');
    }

    // The outcome line of a step ("ok", "failed: ...", "core: ...").
    std::string outcome(int index) const {
        const std::string line = output_.value(index).toStdString();
        const auto colon = line.find(": ");
        return colon == std::string::npos ? line : line.substr(colon + 2);
    }

    // The calls the fake library saw; empty when no fake was left loaded.
    json calls() const {
        for (const QByteArray& line : output_) {
            if (line.startsWith("calls: ")) {
                return json::parse(line.mid(7).toStdString());
            }
        }
        return json::array();
    }

    std::size_t count(const json& calls, const std::string& function) const {
        return static_cast<std::size_t>(
            std::count_if(calls.begin(), calls.end(), [&](const json& c) { return c[0] == function; }));
    }

private:
    qz::test::TempDir folder_;
    QList<QByteArray> output_;
};

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

TEST(CoreLibraryLoading, WithoutTheVariableTakesTheLibraryBesideTheProgram) {
    LoaderRun run;
    run.placeLibrary(QZ_FAKE_CORE);
    run.run({"load", "engine", "library"}, std::nullopt);
    EXPECT_EQ(run.outcome(0), "ok");
    EXPECT_EQ(run.outcome(1), "ok");
    EXPECT_EQ(run.outcome(2), "ok");
    // Nothing beside the program: neither setter is called.
    EXPECT_EQ(run.count(run.calls(), "qz_set_uade_data_dir"), 0u);
    EXPECT_EQ(run.count(run.calls(), "qz_set_soundfont"), 0u);
}

TEST(CoreLibraryLoading, WithoutTheVariableOrALibraryBesideItFails) {
    LoaderRun run;
    run.run({"load", "load"}, std::nullopt);
    EXPECT_TRUE(startsWith(run.outcome(0), "failed: ")) << run.outcome(0);
    EXPECT_NE(run.outcome(0).find((run.folder() / "libquaverlark.so").string()), std::string::npos) << run.outcome(0);
    EXPECT_TRUE(startsWith(run.outcome(1), "failed: "));
}

TEST(CoreLibraryLoading, TheVariableWinsOverTheLibraryBesideTheProgram) {
    LoaderRun run;
    // The partial library beside it lacks an engine export; the complete one named by the variable
    // has it.
    run.placeLibrary(QZ_FAKE_CORE_PARTIAL);
    run.run({"engine"}, QZ_FAKE_CORE);
    EXPECT_EQ(run.outcome(0), "ok");
}

TEST(CoreLibraryLoading, AnEmptyVariableFailsWithoutTryingTheLibraryBesideTheProgram) {
    LoaderRun run;
    run.placeLibrary(QZ_FAKE_CORE);
    run.run({"load", "engine"}, "");
    EXPECT_TRUE(startsWith(run.outcome(0), "failed: ")) << run.outcome(0);
    EXPECT_TRUE(startsWith(run.outcome(1), "failed: ")) << run.outcome(1);
    EXPECT_TRUE(run.calls().empty());
}

TEST(CoreLibraryLoading, ABareNameInTheVariableIsAFileNotASearch) {
    LoaderRun run;
    // The system's search would find the C library; as a file in the working folder it is not there.
    run.run({"load"}, "libc.so.6");
    EXPECT_TRUE(startsWith(run.outcome(0), "failed: ")) << run.outcome(0);
}

TEST(CoreLibraryLoading, HandsTheDataBesideTheProgramToTheEngineOnce) {
    LoaderRun run;
    run.placeData();
    run.run({"load", "load", "engine", "library"}, QZ_FAKE_CORE);
    const json calls = run.calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], json::array({"qz_set_uade_data_dir", (run.folder() / "uade-data").string()}));
    EXPECT_EQ(calls[1], json::array({"qz_set_soundfont", (run.folder() / "soundfonts" / "default.sf2").string()}));
    EXPECT_EQ(run.count(calls, "qz_set_uade_data_dir"), 1u);
    EXPECT_EQ(run.count(calls, "qz_set_soundfont"), 1u);
}

TEST(CoreLibraryLoading, AMissingExportFailsTheStepThatBindsIt) {
    LoaderRun run;
    run.run({"load", "engine", "library"}, QZ_FAKE_CORE_PARTIAL);
    // The Amiga data setter is bound only when its folder exists.
    EXPECT_EQ(run.outcome(0), "ok");
    EXPECT_EQ(run.outcome(1), "failed: the engine library has no function qz_engine_scope");
    EXPECT_EQ(run.outcome(2), "failed: the engine library has no function qz_library_track");
    // What was created before the missing export is released again.
    const json calls = run.calls();
    EXPECT_EQ(run.count(calls, "qz_engine_destroy"), 1u);
    EXPECT_EQ(run.count(calls, "qz_library_close"), 1u);
}

TEST(CoreLibraryLoading, AMissingSetterFailsEveryLoadWhileItsDataExists) {
    LoaderRun run;
    run.placeData();
    run.run({"load", "load"}, QZ_FAKE_CORE_PARTIAL);
    EXPECT_EQ(run.outcome(0), "failed: the engine library has no function qz_set_uade_data_dir");
    EXPECT_EQ(run.outcome(1), "failed: the engine library has no function qz_set_uade_data_dir");
}

TEST(CoreLibraryLoading, TheDatabaseExportIsNeverBound) {
    LoaderRun run;
    run.run({"engine", "library"}, QZ_FAKE_CORE_NO_DATABASE);
    EXPECT_EQ(run.outcome(0), "ok");
    EXPECT_EQ(run.outcome(1), "ok");
}

} // namespace
