#include "core/Exporter.h"

#include "core/Vividtone.h"

#include <cmath>
#include <exception>
#include <stdexcept>
#include <vector>

namespace qz {

namespace {

constexpr std::uint64_t kBlockFrames = 4096;
constexpr double kUnknownLength = 900;
// No real piece of music lasts this long; a file that says otherwise would fill the disk.
constexpr double kMaxLength = 24 * 60 * 60;

// The duration comes from the file: a length no count of frames can hold renders until the decoder
// ends.
std::uint64_t framesFor(double seconds, std::int32_t sampleRate) {
    const double frames = std::round(seconds * sampleRate);
    if (!(frames > 0)) {
        return 0;
    }
    if (frames >= 18446744073709551616.0) {
        return UINT64_MAX;
    }
    return static_cast<std::uint64_t>(frames);
}

} // namespace

void exportTrack(Decoder& decoder, const ExportOptions& options, const std::function<void(double)>& progress,
                 const std::function<bool()>& cancelled) {
    Vividtone stage(options.sampleRate);
    stage.setAmount(options.amount);
    stage.reset();

    const std::optional<double> duration = decoder.info().duration;
    const double seconds = options.length ? *options.length : duration ? *duration + 1 : kUnknownLength;
    if (seconds > kMaxLength) {
        throw std::runtime_error("brano troppo lungo da esportare (oltre 24 ore)");
    }
    const std::uint64_t frames = framesFor(seconds, options.sampleRate);

    std::unique_ptr<AudioFileWriter> writer =
        createAudioFileWriter(options.outputPath, options.sampleRate, options.tags);
    try {
        if (frames > writer->capacity()) {
            throw std::runtime_error("brano troppo lungo per un file WAV (oltre 4 GiB): esportalo in MP3");
        }
        std::vector<float> block(2 * kBlockFrames, 0.0f);
        std::uint64_t written = 0;
        while (written < frames) {
            if (cancelled && cancelled()) {
                throw std::runtime_error("esportazione annullata");
            }
            const std::uint64_t n = decoder.render(block.data(), std::min(frames - written, kBlockFrames));
            if (n == 0) {
                break;
            }
            if (stage.active()) {
                stage.process(block.data(), n);
            }
            writer->write(block.data(), n);
            written += n;
            if (progress) {
                progress(static_cast<double>(written) / options.sampleRate);
            }
        }
        writer->finish();
    } catch (...) {
        writer.reset();
        std::error_code ignored;
        std::filesystem::remove(options.outputPath, ignored);
        throw;
    }
}

Exporter::Exporter(std::unique_ptr<Decoder> owned, ExportOptions exportOptions)
    : decoder(std::move(owned)), options(std::move(exportOptions)) {
    state.running = true;
    state.total = options.length ? options.length : decoder->info().duration;
    thread = std::thread(&Exporter::run, this);
}

Exporter::~Exporter() {
    cancelFlag.exchange(true);
    thread.join();
}

Exporter::Status Exporter::status() const {
    const std::lock_guard lock(mutex);
    return state;
}

void Exporter::run() {
    std::string message;
    bool ok = false;
    try {
        exportTrack(
            *decoder, options,
            [this](double seconds) {
                const std::lock_guard lock(mutex);
                state.position = seconds;
            },
            [this] { return cancelFlag.load(); });
        ok = true;
    } catch (const std::exception& failure) {
        message = failure.what();
    } catch (...) {
        message = "errore sconosciuto";
    }
    // Released before the end is published, so whoever sees the export finished knows its file and
    // its source are no longer in use.
    decoder.reset();
    const std::lock_guard lock(mutex);
    state.running = false;
    if (!ok) {
        state.cancelled = cancelFlag.load();
        state.failed = !state.cancelled;
        state.error = std::move(message);
    }
}

} // namespace qz
