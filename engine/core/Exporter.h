#pragma once

#include "core/AudioFileWriter.h"
#include "core/Decoder.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace qz {

struct ExportOptions {
    std::filesystem::path outputPath;
    std::int32_t sampleRate = 48000;
    float amount = 0; // of the export's own Vividtone stage
    // Seconds to render; without it the decoder's duration and one second more, or 900 seconds
    // for a decoder without one.
    std::optional<double> length;
    FileTags tags;
};

// Renders a decoder into a WAV or MP3 file through a Vividtone stage of its own, in 4096-frame
// blocks, until the length is written or the decoder ends. progress gets the seconds written after
// every block; cancelled is asked before every block and stops the export with "esportazione
// annullata". Either may be empty. A length over 24 hours is refused before any file is made, and
// one the output format cannot hold as soon as the file is. Throws std::runtime_error with the
// user's message; once the output file has been created, a failure removes it first.
void exportTrack(Decoder& decoder, const ExportOptions& options, const std::function<void(double)>& progress,
                 const std::function<bool()>& cancelled);

// One export on a thread of its own, started by the constructor. The caller's thread reads status and
// may cancel at any time; the decoder belongs to the export thread, which releases it when it ends.
class Exporter {
public:
    struct Status {
        bool running = false;
        bool failed = false;    // ended by a failure while not cancelled
        bool cancelled = false; // ended by a failure after a cancel
        double position = 0;    // seconds written
        std::optional<double> total;
        std::string error; // the message of the failure that ended the export
    };

    // Throws only when the thread cannot be started.
    Exporter(std::unique_ptr<Decoder> decoder, ExportOptions options);
    // Cancels and waits for the thread: at most the block in progress and the removal of the file.
    ~Exporter();
    Exporter(const Exporter&) = delete;
    Exporter& operator=(const Exporter&) = delete;

    Status status() const;
    // The thread stops before its next block; returns at once.
    void cancel() { cancelFlag = true; }

private:
    void run();

    std::unique_ptr<Decoder> decoder;
    ExportOptions options;
    std::atomic<bool> cancelFlag{false};
    mutable std::mutex mutex;
    Status state;
    std::thread thread;
};

} // namespace qz
