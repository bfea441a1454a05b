// quaverlark-psf-host: runs one PlayStation program on UPSE for the PSF backend, in a process of its
// own, because UPSE keeps one emulator per process and a hostile program can crash it. Reads the
// program (one PS-X EXE) from standard input and writes the sound on descriptor 3 as the records of
// PsfHost.h until UPSE stops. UPSE's own chatter goes to standard output.
#include "decoders/rip/PsfHost.h"

// UPSE's header declares C functions without saying so.
extern "C" {
#include <upse.h>
}
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

using qz::psfhost::kEnded;
using qz::psfhost::kMaxFrames;
using qz::psfhost::kRefused;

constexpr int kAnswer = 3;
constexpr std::size_t kExeHeader = 0x800;
constexpr std::size_t kMaxExe = kExeHeader + 0x200000; // the header and all of main RAM
constexpr int kFaultExit = 3;
char imageName[] = "quaverlark.psf";

pid_t parent = 0;
std::vector<std::uint8_t> image; // the PSF file UPSE opens

void putLe32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

std::vector<std::uint8_t> readInput() {
    std::vector<std::uint8_t> bytes(kMaxExe + 1);
    std::size_t size = 0;
    while (size < bytes.size()) {
        const ssize_t n = read(0, bytes.data() + size, bytes.size() - size);
        if (n <= 0) {
            break;
        }
        size += static_cast<std::size_t>(n);
    }
    bytes.resize(size);
    return bytes;
}

// The program wrapped in a PSF without tags, stored rather than squeezed: UPSE only unpacks it again.
bool wrap(const std::vector<std::uint8_t>& exe) {
    if (exe.size() < kExeHeader || exe.size() > kMaxExe || std::memcmp(exe.data(), "PS-X EXE", 8) != 0) {
        return false;
    }
    uLongf packed = compressBound(static_cast<uLong>(exe.size()));
    image.assign(16 + packed, 0);
    if (compress2(image.data() + 16, &packed, exe.data(), static_cast<uLong>(exe.size()), Z_NO_COMPRESSION) != Z_OK) {
        return false;
    }
    image.resize(16 + packed);
    std::memcpy(image.data(), "PSF\x01", 4);
    putLe32(image.data() + 8, static_cast<std::uint32_t>(packed));
    putLe32(image.data() + 12, static_cast<std::uint32_t>(crc32_z(0, image.data() + 16, packed)));
    return true;
}

struct MemoryFile {
    std::size_t position = 0;
};

void* openFile(char* path, char*) {
    if (std::strcmp(path, imageName) != 0) {
        return nullptr;
    }
    return std::make_unique<MemoryFile>().release(); // UPSE hands it back to closeFile
}

std::size_t readFile(void* destination, std::size_t size, std::size_t count, void* handle) {
    auto* file = static_cast<MemoryFile*>(handle);
    if (size == 0) {
        return 0;
    }
    const std::size_t items = std::min(count, (image.size() - file->position) / size);
    std::memcpy(destination, image.data() + file->position, items * size);
    file->position += items * size;
    return items;
}

int seekFile(void* handle, long offset, int origin) {
    auto* file = static_cast<MemoryFile*>(handle);
    const long base = origin == SEEK_SET   ? 0
                      : origin == SEEK_CUR ? static_cast<long>(file->position)
                                           : static_cast<long>(image.size());
    const long target = base + offset;
    if (target < 0 || target > static_cast<long>(image.size())) {
        return -1;
    }
    file->position = static_cast<std::size_t>(target);
    return 0;
}

int closeFile(void* handle) {
    const std::unique_ptr<MemoryFile> file(static_cast<MemoryFile*>(handle));
    return 0;
}

// A backend that has gone away leaves nothing to play for; a failed write means the same.
void send(const void* bytes, std::size_t size) {
    const auto* from = static_cast<const std::uint8_t*>(bytes);
    while (size > 0) {
        const ssize_t n = write(kAnswer, from, size);
        if (n <= 0) {
            _exit(0);
        }
        from += n;
        size -= static_cast<std::size_t>(n);
    }
}

void sendWord(std::uint32_t word) {
    send(&word, sizeof word);
}

void deliver(unsigned char* bytes, long size, void*) {
    std::uint64_t frames = size > 0 ? static_cast<std::uint64_t>(size) / 4 : 0;
    while (frames > 0) {
        const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(frames, kMaxFrames));
        sendWord(n);
        send(bytes, 4 * std::size_t{n});
        bytes += 4 * std::size_t{n};
        frames -= n;
    }
}

// A program that crashes UPSE ends here quietly: the backend sees the answer end and says so.
void onFault(int) {
    _exit(kFaultExit);
}

// A host whose backend died while the emulator loops without a sound to write would run for ever.
void onTick(int) {
    if (getppid() != parent) {
        _exit(0);
    }
}

void guard() {
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    struct sigaction fault {};
    fault.sa_handler = onFault;
    for (const int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) {
        sigaction(signal, &fault, nullptr);
    }
    struct sigaction tick {};
    tick.sa_handler = onTick;
    tick.sa_flags = SA_RESTART;
    sigaction(SIGALRM, &tick, nullptr);
    const itimerval everySecond{{1, 0}, {1, 0}};
    setitimer(ITIMER_REAL, &everySecond, nullptr);
}

} // namespace

int main() {
    parent = getppid();
    guard();
    if (!wrap(readInput())) {
        sendWord(kRefused);
        return 1;
    }
    upse_iofuncs_t files{openFile, readFile, seekFile, closeFile};
    upse_set_audio_callback(deliver, nullptr);
    upse_psf_t* psf = upse_load(imageName, &files);
    if (psf == nullptr) {
        sendWord(kRefused);
        return 1;
    }
    upse_execute();
    upse_free_psf_metadata(psf);
    sendWord(kEnded);
    return 0;
}
