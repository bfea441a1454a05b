#include "decoders/rip/PsfDecoder.h"

#include "decoders/rip/XsfDecoder.h"

#include "core/HostProcess.h"
#include "decoders/rip/PsfHost.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <dlfcn.h>

namespace qz {
namespace {

constexpr std::uint8_t kVersion = 0x01;
constexpr std::int32_t kNativeRate = 44100;
constexpr std::uint64_t kExeHeader = 0x800;
constexpr std::uint32_t kRamMask = 0x1FFFFF;    // the 2 MiB of main RAM
constexpr std::uint32_t kKernelBits = 0x1F0000; // a program below 64 KiB would land on the kernel
constexpr std::uint64_t kMaxText = 0x1F0000;
// A healthy host answers within milliseconds; this long only while the machine is swamped.
constexpr std::chrono::milliseconds kPatience{2000};
constexpr char kCannotStart[] = "impossibile avviare l'emulatore PlayStation";
constexpr char kDied[] = "l'emulatore PlayStation si è interrotto";
constexpr char kSilent[] = "l'emulatore PlayStation non risponde";

void putLe32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

struct Section {
    std::uint32_t address; // within main RAM
    std::vector<std::uint8_t> bytes;
};

// The PS-X EXE images of the file and its libraries, in loading order.
struct Loaded {
    XsfTags tags;
    std::vector<Section> sections;
    std::uint32_t startAddress = 0;
    std::uint32_t stackPointer = 0;

    bool addSection(const std::uint8_t* program, std::uint64_t size) {
        if (size < kExeHeader || std::memcmp(program, "PS-X EXE", 8) != 0) {
            return false;
        }
        const std::uint64_t n = size - kExeHeader;
        const std::uint32_t load = readLe32(program + 0x18);
        if (n > kMaxText || (load & kKernelBits) == 0) {
            return false;
        }
        const std::uint32_t address = load & kRamMask;
        if (address + n > kRamMask + 1) {
            return false;
        }
        if (sections.empty()) {
            startAddress = readLe32(program + 0x10);
            stackPointer = readLe32(program + 0x30);
        }
        sections.push_back({address, {program + kExeHeader, program + size}});
        return true;
    }

    // One PS-X EXE holding every section where it loads, later ones over earlier ones: what the host
    // runs.
    std::vector<std::uint8_t> exe() const {
        std::uint32_t first = kRamMask + 1;
        std::uint32_t end = 0;
        for (const Section& section : sections) {
            if (!section.bytes.empty()) {
                first = std::min(first, section.address);
                end = std::max(end, section.address + static_cast<std::uint32_t>(section.bytes.size()));
            }
        }
        first = std::min(first, end);
        std::vector<std::uint8_t> bytes(kExeHeader + (end - first));
        std::memcpy(bytes.data(), "PS-X EXE", 8);
        putLe32(bytes, 0x10, startAddress);
        putLe32(bytes, 0x18, 0x80000000 | first);
        putLe32(bytes, 0x1C, end - first);
        putLe32(bytes, 0x30, stackPointer);
        for (const Section& section : sections) {
            std::copy(section.bytes.begin(), section.bytes.end(),
                      bytes.begin() + static_cast<std::ptrdiff_t>(kExeHeader + section.address - first));
        }
        return bytes;
    }
};

Loaded load(const SourceFile& source) {
    Loaded loaded;
    loadXsf(
        source, kVersion, kExeHeader + kMaxText,
        [&](const std::uint8_t* program, std::uint64_t size, const std::uint8_t*, std::uint64_t) {
            return loaded.addSection(program, size);
        },
        loaded.tags);
    // UPSE does not survive a program that starts outside main RAM.
    if ((loaded.startAddress & 0x1FFFFFFF) > kRamMask) {
        throw DecoderError("il programma PSF non parte dalla RAM");
    }
    return loaded;
}

// The host program beside the code of the engine: the engine library, or a program the engine is
// built into.
std::filesystem::path hostProgram() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&hostProgram), &info) == 0 || info.dli_fname == nullptr ||
        std::strchr(info.dli_fname, '/') == nullptr) {
        return std::filesystem::path("/proc/self/exe").parent_path() / psfhost::kProgramName;
    }
    return std::filesystem::absolute(info.dli_fname).parent_path() / psfhost::kProgramName;
}

// Every run of the program, from its start, is a host process of its own; the emulator is never in
// this process, so whatever the program does to it ends at most this track.
class PsfDecoder : public XsfDecoder {
public:
    PsfDecoder(Loaded loadedFile, const OutputSpec& spec)
        : XsfDecoder(spec, kNativeRate, loadedFile.tags), loaded(std::move(loadedFile)) {
        describe("psf", "PSF", "UPSE", "playstation", loaded.tags);
        start();
    }

protected:
    // The host starts at the next render: opening a file, as the library's scan does, runs nothing.
    void reset() override {
        host.reset();
        recordLeft = 0;
        stopped = false;
        failure.clear();
    }

    // A host that failed stays failed until the next restart: running the program again from its
    // start would play the track's beginning in the middle of it.
    std::uint64_t emulate(std::int16_t* out, std::uint64_t frames) override {
        if (!failure.empty()) {
            throw DecoderError(failure);
        }
        try {
            return take(out, frames);
        } catch (const DecoderError& error) {
            host.reset();
            failure = error.what();
            throw;
        }
    }

private:
    std::uint64_t take(std::int16_t* out, std::uint64_t frames) {
        if (!host) {
            startHost();
        }
        std::uint64_t made = 0;
        while (made < frames && !stopped) {
            if (recordLeft == 0) {
                std::uint32_t header = 0;
                receive(&header, sizeof header);
                if (header == psfhost::kRefused) {
                    throw DecoderError("UPSE non accetta il programma PSF");
                }
                if (header > psfhost::kMaxFrames) {
                    throw DecoderError(kDied);
                }
                stopped = header == psfhost::kEnded;
                recordLeft = header;
                continue;
            }
            const std::uint64_t n = std::min<std::uint64_t>(recordLeft, frames - made);
            receive(out + 2 * made, 4 * n);
            recordLeft -= static_cast<std::uint32_t>(n);
            made += n;
        }
        return made;
    }

    void startHost() {
        static const std::string program = hostProgram().string();
        if (exe.empty()) {
            exe = loaded.exe();
        }
        try {
            host = std::make_unique<HostProcess>(std::vector<std::string>{program}, exe);
        } catch (const std::system_error&) {
            throw DecoderError(kCannotStart);
        }
    }

    void receive(void* out, std::size_t size) {
        const HostProcess::Read result = host->read(out, size, kPatience);
        if (result != HostProcess::Read::done) {
            throw DecoderError(result == HostProcess::Read::late ? kSilent : kDied);
        }
    }

    const Loaded loaded;
    std::vector<std::uint8_t> exe; // made at the first render: the library's scan never needs it
    std::unique_ptr<HostProcess> host;
    std::uint32_t recordLeft = 0; // frames of the host's current record not read yet
    bool stopped = false;         // the host said the emulator stopped
    std::string failure;          // why the last host failed
};

} // namespace

std::string_view PsfDecoderFactory::name() const {
    return "psf";
}

std::string_view PsfDecoderFactory::description() const {
    return "UPSE: PlayStation (PSF, MiniPSF)";
}

std::int32_t PsfDecoderFactory::probe(const SourceFile& source) {
    return isXsf(source, kVersion) ? 80 : 0;
}

std::unique_ptr<Decoder> PsfDecoderFactory::open(const SourceFile& source, const OutputSpec& spec) {
    return std::make_unique<PsfDecoder>(load(source), spec);
}

} // namespace qz
