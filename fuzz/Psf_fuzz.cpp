#include "support/RenderBlocks.h"
#include "support/XsfContainer.h"

#include "core/TempFolders.h"
#include "decoders/rip/PsfDecoder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

// Bytes: the text of a PlayStation program, loaded at 0x80010000 and started there with the stack at
// 0x801FFFF0, in a valid PS-X EXE inside a PSF's zlib section: the emulator runs the fuzzed code in
// its host process. Whatever the code does to it, the track plays or ends with a DecoderError; any
// other exception, a crash or a hang here is a fault, and so is a sanitizer's report from the host,
// which the backend alone would only see as a host that died.
namespace {

// The folder of the host's sanitizer reports. Only the hosts get these options: set at the first
// input, never in a process that starts fuzz jobs of its own, and read by this process long before.
// UPSE's leaks at the host's exit are not ours to report.
const std::filesystem::path& hostReports() {
    static const std::filesystem::path folder = [] {
        const std::filesystem::path path = qz::createTempFolder() / "host-reports";
        std::filesystem::create_directory(path);
        const std::string logPath = "log_path=" + (path / "host").string();
        setenv("ASAN_OPTIONS", (logPath + ":detect_leaks=0").c_str(), 1);
        setenv("UBSAN_OPTIONS", (logPath + ":print_stacktrace=1").c_str(), 1);
        return path;
    }();
    return folder;
}

// What the host's sanitizers found since the last call, or nothing.
std::string takeHostReports() {
    std::string found;
    for (const auto& entry : std::filesystem::directory_iterator(hostReports())) {
        std::ifstream file(entry.path());
        found.append(std::istreambuf_iterator<char>(file), {});
        std::filesystem::remove(entry.path());
    }
    return found;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    hostReports(); // the hosts' options, before the first host starts
    const std::vector<std::uint8_t> text(data, data + size);
    const qz::SourceFile source{"fuzz.psf", qz::test::makeXsf(0x01, qz::test::psxExe(text), "length=1\nfade=0\n"), {}};
    try {
        const auto decoder = qz::PsfDecoderFactory().open(source, qz::OutputSpec{48000});
        qz::fuzz::renderBlocks(*decoder, 8);
        decoder->seek(0.05); // a restart: a second host from the program's start
        qz::fuzz::renderBlocks(*decoder, 2);
    } catch (const qz::DecoderError&) {
    }
    if (const std::string reports = takeHostReports(); !reports.empty()) {
        std::cerr << "the PSF host reported:\n" << reports;
        std::abort();
    }
    return 0;
}
