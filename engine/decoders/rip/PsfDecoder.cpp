#include "decoders/rip/PsfDecoder.h"

#include "decoders/rip/XsfDecoder.h"

// UPSE's header declares C functions without saying so.
extern "C" {
#include <upse.h>
}
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace qz {
namespace {

constexpr std::uint8_t kVersion = 0x01;
constexpr std::int32_t kNativeRate = 44100;
constexpr std::uint64_t kExeHeader = 0x800;
constexpr std::uint32_t kRamMask = 0x1FFFFF;    // the 2 MiB of main RAM
constexpr std::uint32_t kKernelBits = 0x1F0000; // a program below 64 KiB would land on the kernel
constexpr std::uint64_t kMaxText = 0x1F0000;
constexpr char kBusy[] = "UPSE suona un solo file PSF alla volta e ne sta già suonando un altro";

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

    // One PS-X EXE holding every section where it loads, later ones over earlier ones, wrapped in a
    // PSF without tags: UPSE reads no library and keeps no length of its own.
    std::vector<std::uint8_t> image() const {
        std::uint32_t first = kRamMask + 1;
        std::uint32_t end = 0;
        for (const Section& section : sections) {
            if (!section.bytes.empty()) {
                first = std::min(first, section.address);
                end = std::max(end, section.address + static_cast<std::uint32_t>(section.bytes.size()));
            }
        }
        first = std::min(first, end);
        std::vector<std::uint8_t> exe(kExeHeader + (end - first));
        std::memcpy(exe.data(), "PS-X EXE", 8);
        putLe32(exe, 0x10, startAddress);
        putLe32(exe, 0x18, 0x80000000 | first);
        putLe32(exe, 0x1C, end - first);
        putLe32(exe, 0x30, stackPointer);
        for (const Section& section : sections) {
            std::copy(section.bytes.begin(), section.bytes.end(),
                      exe.begin() + static_cast<std::ptrdiff_t>(kExeHeader + section.address - first));
        }

        uLongf packed = compressBound(static_cast<uLong>(exe.size()));
        std::vector<std::uint8_t> psf(16 + packed);
        // Stored, not squeezed: UPSE only unpacks it again.
        if (compress2(psf.data() + 16, &packed, exe.data(), static_cast<uLong>(exe.size()), Z_NO_COMPRESSION) != Z_OK) {
            throw std::bad_alloc();
        }
        psf.resize(16 + packed);
        std::memcpy(psf.data(), "PSF\x01", 4);
        putLe32(psf, 4, 0);
        putLe32(psf, 8, static_cast<std::uint32_t>(packed));
        putLe32(psf, 12, static_cast<std::uint32_t>(crc32_z(0, psf.data() + 16, packed)));
        return psf;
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

// UPSE's emulator lives in global variables. The decoder that owns it is the only one that may
// run it, and its image is the only file UPSE's file callbacks can open.
std::mutex ownerMutex;
const void* owner = nullptr;
const std::vector<std::uint8_t>* ownerImage = nullptr;
char imageName[] = "quaverlark.psf";

struct MemoryFile {
    const std::vector<std::uint8_t>& bytes;
    std::size_t position = 0;
};

void* openFile(char* path, char*) {
    const std::lock_guard lock(ownerMutex);
    if (ownerImage == nullptr || std::strcmp(path, imageName) != 0) {
        return nullptr;
    }
    return std::make_unique<MemoryFile>(MemoryFile{*ownerImage}).release(); // UPSE hands it back to closeFile
}

std::size_t readFile(void* destination, std::size_t size, std::size_t count, void* handle) {
    auto* file = static_cast<MemoryFile*>(handle);
    if (size == 0) {
        return 0;
    }
    const std::size_t items = std::min(count, (file->bytes.size() - file->position) / size);
    std::memcpy(destination, file->bytes.data() + file->position, items * size);
    file->position += items * size;
    return items;
}

int seekFile(void* handle, long offset, int origin) {
    auto* file = static_cast<MemoryFile*>(handle);
    const long base = origin == SEEK_SET   ? 0
                      : origin == SEEK_CUR ? static_cast<long>(file->position)
                                           : static_cast<long>(file->bytes.size());
    const long target = base + offset;
    if (target < 0 || target > static_cast<long>(file->bytes.size())) {
        return -1;
    }
    file->position = static_cast<std::size_t>(target);
    return 0;
}

int closeFile(void* handle) {
    const std::unique_ptr<MemoryFile> file(static_cast<MemoryFile*>(handle));
    return 0;
}

struct MetadataDeleter {
    void operator()(upse_psf_t* psf) const { upse_free_psf_metadata(psf); }
};

// One run of UPSE's emulator, from the start of the program. upse_execute runs until it is stopped
// and hands its sound to a callback, so it runs on a thread of its own that the callback holds
// whenever the decoder has enough.
class Session {
public:
    Session() {
        upse_iofuncs_t files{openFile, readFile, seekFile, closeFile};
        upse_set_audio_callback(deliver, this);
        psf.reset(upse_load(imageName, &files));
        if (!psf) {
            throw DecoderError("UPSE non accetta il programma PSF");
        }
        worker = std::thread([this] { run(); });
    }

    ~Session() {
        {
            const std::lock_guard lock(mutex);
            stopping = true;
        }
        changed.notify_all();
        worker.join();
    }

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Waits for the frames; fewer only when the emulator stopped by itself.
    std::uint64_t take(std::int16_t* out, std::uint64_t frames) {
        std::unique_lock lock(mutex);
        wanted = frames;
        changed.notify_all();
        changed.wait(lock, [&] { return available() >= frames || finished; });
        const std::uint64_t n = std::min(frames, available());
        std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(taken), 2 * n, out);
        taken += 2 * n;
        wanted = 0;
        return n;
    }

private:
    std::uint64_t available() const { return (samples.size() - taken) / 2; }

    void run() {
        upse_execute();
        const std::lock_guard lock(mutex);
        finished = true;
        changed.notify_all();
    }

    static void deliver(unsigned char* bytes, long size, void* context) {
        // Nothing may unwind through UPSE: a failure stops the emulator, which ends the track.
        try {
            static_cast<Session*>(context)->receive(bytes, size);
        } catch (...) {
            upse_stop();
        }
    }

    // Runs on the emulator's thread; holds it until the decoder wants more or the session ends.
    void receive(const unsigned char* bytes, long size) {
        std::unique_lock lock(mutex);
        if (!stopping) {
            samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(taken));
            taken = 0;
            const std::size_t at = samples.size();
            samples.resize(at + 2 * static_cast<std::size_t>(std::max(size, 0L) / 4));
            std::memcpy(samples.data() + at, bytes, (samples.size() - at) * sizeof(std::int16_t));
            changed.notify_all();
            changed.wait(lock, [&] { return stopping || available() < wanted; });
        }
        if (stopping) {
            upse_stop();
        }
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::int16_t> samples; // interleaved; the first `taken` values are handed on already
    std::size_t taken = 0;
    std::uint64_t wanted = 0;
    bool stopping = false;
    bool finished = false;
    std::unique_ptr<upse_psf_t, MetadataDeleter> psf;
    std::thread worker;
};

class PsfDecoder : public XsfDecoder {
public:
    PsfDecoder(Loaded loadedFile, const OutputSpec& spec)
        : XsfDecoder(spec, kNativeRate, loadedFile.tags), loaded(std::move(loadedFile)) {
        describe("psf", "PSF", "UPSE", "playstation", loaded.tags);
        start();
    }

    ~PsfDecoder() override {
        session.reset();
        const std::lock_guard lock(ownerMutex);
        if (owner == this) {
            owner = nullptr;
            ownerImage = nullptr;
        }
    }

protected:
    // The emulator starts over at the next render; nothing of UPSE is touched before that.
    void reset() override { session.reset(); }

    std::uint64_t emulate(std::int16_t* out, std::uint64_t frames) override {
        if (!session) {
            claim();
            session = std::make_unique<Session>();
        }
        return session->take(out, frames);
    }

private:
    void claim() {
        const std::lock_guard lock(ownerMutex);
        if (owner != nullptr && owner != this) {
            throw DecoderError(kBusy);
        }
        if (image.empty()) {
            image = loaded.image();
        }
        owner = this;
        ownerImage = &image;
    }

    const Loaded loaded;
    std::vector<std::uint8_t> image; // made at the first render: the library's scan never needs it
    std::unique_ptr<Session> session;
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
