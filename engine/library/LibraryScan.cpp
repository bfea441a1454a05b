#include "library/LibraryScan.h"

#include "library/Library.h"

#include "core/Archive.h"
#include "core/BuiltinDecoders.h"
#include "core/Text.h"
#include "decoders/midi/TfmxFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

namespace qz {

namespace fs = std::filesystem;

namespace {

constexpr std::int32_t outputRate = 48000;
constexpr std::int32_t mostDurations = 256;
// How far inspection may run ahead of the writer, per inspecting thread.
constexpr std::size_t aheadPerThread = 64;
// How many ready files wake a writer that waits for more.
constexpr std::size_t wakeRun = 32;
constexpr std::size_t noJob = std::numeric_limits<std::size_t>::max();
constexpr std::size_t batchLimit = 256;
constexpr std::chrono::milliseconds batchAge{250};

struct WalkRecord {
    fs::path path;
    std::int64_t size = 0;
    std::int64_t mtime = 0;
};

struct Stamp {
    std::int64_t size = 0;
    std::int64_t mtime = 0;
    bool walked = false;
};

// The clock value std::filesystem gives as the last-write time, so that indexes written before keep
// matching, read from the one stat the walk makes.
std::int64_t writeTime(const struct stat& status) {
    const auto since = std::chrono::seconds(status.st_mtim.tv_sec) + std::chrono::nanoseconds(status.st_mtim.tv_nsec);
    const auto time = std::chrono::file_clock::from_sys(std::chrono::sys_time<std::chrono::nanoseconds>(since));
    return static_cast<std::int64_t>(
        std::chrono::time_point_cast<fs::file_time_type::duration>(time).time_since_epoch().count());
}

// Regular files below the root, hidden names and linked folders left out. False when the walk did not
// reach its end (cancelled, or the tree could not be read).
bool walk(const fs::path& root, const std::atomic<bool>& cancel, ScanProgress& progress,
          std::vector<WalkRecord>& records) {
    std::error_code error;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error);
    if (error) {
        return false;
    }
    for (const fs::recursive_directory_iterator end; it != end; it.increment(error)) {
        if (error || cancel) {
            return false;
        }
        const fs::directory_entry& entry = *it;
        const std::string name = entry.path().filename().string();
        std::error_code ignored;
        if (!name.empty() && name.front() == '.') {
            if (entry.is_directory(ignored)) {
                it.disable_recursion_pending();
            }
            continue;
        }
        // The listing's own file type where it has one: a plain file costs its one stat below, nothing more.
        if (!entry.is_regular_file(ignored)) {
            continue;
        }
        struct stat status {};
        if (::stat(entry.path().c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
            continue;
        }
        records.push_back({entry.path(), static_cast<std::int64_t>(status.st_size), writeTime(status)});
        progress.total = static_cast<std::int32_t>(records.size());
    }
    return !error;
}

std::int64_t nextGeneration(const std::string& stored) {
    if (stored.empty()) {
        return 1;
    }
    const long long value = std::stoll(stored);
    if (value == std::numeric_limits<long long>::max()) {
        throw std::out_of_range("stoll");
    }
    return value + 1;
}

// Where a plain file or an archive member lies, for its track.
void place(LibraryTrack& track, std::string ref, const std::string& pathText, std::string entry, std::string name,
           std::string folder) {
    track.ref = std::move(ref);
    track.file = pathText;
    track.entry = std::move(entry);
    track.name = std::move(name);
    track.folder = std::move(folder);
}

std::string joinFolder(const std::string& parent, const std::string& child) {
    if (parent.empty() || child.empty()) {
        return parent.empty() ? child : parent;
    }
    return parent + "/" + child;
}

// relativeFolder with the root's links already resolved, so that a scan resolves them only once.
std::string folderUnder(const fs::path& path, const fs::path& canonicalRoot) {
    std::error_code error;
    const fs::path canonicalPath = fs::weakly_canonical(path, error);
    if (error) {
        return {};
    }
    const fs::path relative = canonicalPath.lexically_relative(canonicalRoot);
    if (relative.empty() || relative == ".") {
        return {};
    }
    return pathToText(relative);
}

// The tracks of one new or changed file: the file itself, or each playable member of an archive.
std::vector<Inspected> inspectFile(const WalkRecord& record, const std::string& pathText, const std::string& folder,
                                   const DecoderRegistry& registry) {
    std::vector<Inspected> tracks;
    // Read once: the archive test looks at the bytes as stored, and only a file that is no archive
    // has its packing taken off for the backends' probes, unless it is too large to read whole.
    std::optional<SourceFile> source;
    try {
        source = readProbeBytes(record.path);
    } catch (const std::exception&) {
        source.reset(); // unreadable: it may still be an archive
    }
    std::optional<ExtractedArchive> archive;
    try {
        archive = source && source->complete() ? openArchive(record.path, source->data, std::nullopt)
                                               : openArchive(record.path, std::nullopt);
    } catch (const std::exception&) {
        archive.reset(); // a damaged archive yields no track
    }
    if (archive) {
        // The archive's own place rather than its resolved target: a linked archive stays where it lies.
        const std::string archiveFolder = joinFolder(folder, pathToText(record.path.filename()));
        for (const ExtractedArchive::Entry& member : archive->entries()) {
            try {
                std::optional<Inspected> found = inspectSource(probeSourceFile(member.path), registry);
                if (!found) {
                    continue;
                }
                const fs::path memberPath(member.name);
                place(found->track, pathText + "/" + member.name, pathText, member.name, memberPath.filename().string(),
                      joinFolder(archiveFolder, memberPath.parent_path().generic_string()));
                tracks.push_back(std::move(*found));
            } catch (const std::exception&) {
                // this member yields no track
            }
        }
    } else if (source && !isSampleHalf(record.path)) {
        try {
            unpackProbeBytes(*source);
            if (std::optional<Inspected> found = inspectSource(*source, registry)) {
                place(found->track, pathText, pathText, "", record.path.filename().string(), folder);
                tracks.push_back(std::move(*found));
            }
        } catch (const std::exception&) {
            // unreadable or unknown: the file keeps its row and no track
        }
    }
    return tracks;
}

// Inspects the new and changed files on threads of their own, each with its own registry, and hands
// the tracks to the one writer in walk order. The threads stay at most a few files ahead of the
// writer, and finish the file in hand when the writer leaves.
class Inspectors {
public:
    struct Job {
        const WalkRecord* record;
        std::string pathText;
        std::string folder;
    };

    Inspectors(const std::vector<Job>& jobs, std::size_t threads) : jobs_(jobs), results_(jobs.size()) {
        threads = std::min(threads, jobs.size());
        ahead_ = aheadPerThread * threads;
        for (std::size_t i = 0; i < threads; ++i) {
            registries_.push_back(std::make_unique<DecoderRegistry>());
            registerBuiltinDecoders(*registries_.back());
        }
        for (const auto& registry : registries_) {
            threads_.emplace_back([this, &registry] { work(*registry); });
        }
    }

    ~Inspectors() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        for (std::thread& thread : threads_) {
            thread.join();
        }
    }

    Inspectors(const Inspectors&) = delete;
    Inspectors& operator=(const Inspectors&) = delete;

    // Whether the next job's tracks are there by the given time, so that next() would not wait. When
    // they are not there yet, waits for a run of them, not for each one: waking the writer for every
    // file cost it more than writing the file.
    bool readyBy(std::chrono::steady_clock::time_point time) {
        std::unique_lock lock(mutex_);
        if (!results_[taken_]) {
            changed_.wait_until(lock, time, [&] { return runGathered(); });
        }
        return results_[taken_].has_value();
    }

    // The tracks of the next job, once they are ready.
    std::vector<Inspected> next() {
        std::unique_lock lock(mutex_);
        const std::size_t job = taken_++;
        changed_.notify_all();
        if (!results_[job]) {
            awaited_ = job;
            changed_.wait(lock, [&] { return results_[job].has_value(); });
            awaited_ = noJob;
        }
        std::vector<Inspected> tracks = std::move(*results_[job]);
        results_[job].reset();
        return tracks;
    }

private:
    void work(const DecoderRegistry& registry) {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return stopping_ || handed_ == jobs_.size() || handed_ < taken_ + ahead_; });
            if (stopping_ || handed_ == jobs_.size()) {
                return;
            }
            const std::size_t job = handed_++;
            lock.unlock();
            std::vector<Inspected> tracks;
            try {
                tracks = inspectFile(*jobs_[job].record, jobs_[job].pathText, jobs_[job].folder, registry);
            } catch (const std::exception&) {
                tracks.clear(); // the file keeps its row and no track
            }
            lock.lock();
            results_[job] = std::move(tracks);
            if (job == awaited_ || runGathered()) {
                changed_.notify_all();
            }
        }
    }

    // Whether the jobs from the writer's next one on are ready far enough to wake it for.
    bool runGathered() const {
        const std::size_t wanted = std::min(wakeRun, results_.size() - taken_);
        std::size_t ready = 0;
        while (ready < wanted && results_[taken_ + ready]) {
            ++ready;
        }
        return ready == wanted;
    }

    const std::vector<Job>& jobs_;
    std::vector<std::unique_ptr<DecoderRegistry>> registries_;
    std::vector<std::optional<std::vector<Inspected>>> results_;
    std::size_t ahead_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t handed_ = 0;      // jobs given to a thread
    std::size_t taken_ = 0;       // jobs the writer asked for
    std::size_t awaited_ = noJob; // the job next() waits for
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// Holds changed files in memory and writes them a batch to a transaction: one transaction per file
// would cost the scan more than reading most files does. A batch is written when it is full, or when
// the writer has waited for the next file until the oldest one has waited batchAge: the write lock is
// held only while writing, and the index and a crash lag little behind.
class WriteBatch {
public:
    struct File {
        const WalkRecord* record;
        const std::string* pathText;
        std::vector<Inspected> tracks;
    };
    using Writer = std::function<void(const std::vector<File>&)>;

    explicit WriteBatch(Writer write) : write_(std::move(write)) {}

    void add(File file) {
        if (files_.empty()) {
            oldest_ = std::chrono::steady_clock::now();
        }
        files_.push_back(std::move(file));
        if (files_.size() == batchLimit) {
            write();
        }
    }

    // Until when the writer may wait for more files before it writes the batch.
    std::chrono::steady_clock::time_point due() const {
        return (files_.empty() ? std::chrono::steady_clock::now() : oldest_) + batchAge;
    }

    void write() {
        if (!files_.empty()) {
            write_(files_);
            files_.clear();
        }
    }

private:
    Writer write_;
    std::vector<File> files_;
    std::chrono::steady_clock::time_point oldest_;
};

std::size_t inspectingThreads(std::int32_t asked) {
    if (asked > 0) {
        return static_cast<std::size_t>(asked);
    }
    // One core stays for the writer and whatever plays meanwhile.
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 2 ? cores - 1 : 1;
}

} // namespace

std::optional<Inspected> inspectSource(const SourceFile& source, const DecoderRegistry& registry) {
    std::optional<SourceFile> whole;
    for (const ProbeResult& candidate : registry.probe(source)) {
        Inspected inspected;
        LibraryTrack& track = inspected.track;
        try {
            const SourceFile& input = sourceToOpen(*candidate.factory, source, whole);
            std::optional<TrackInfo> described = candidate.factory->describe(input);
            std::unique_ptr<Decoder> decoder;
            if (!described) {
                decoder = candidate.factory->open(input, OutputSpec{.sampleRate = outputRate, .describeOnly = true});
            }
            const TrackInfo info = described ? *described : decoder->info();
            track.backend = info.backend;
            track.format = info.format;
            track.player = info.player;
            track.platform = info.platform;
            track.title = info.title;
            track.author = info.author;
            track.subsongs = info.subsongCount;
            if (decoder) {
                track.startSubsong = info.currentSubsong;
                track.duration = info.duration;
                const std::int32_t count = std::clamp(info.subsongCount, 1, mostDurations);
                inspected.durations.resize(static_cast<std::size_t>(count));
                for (std::int32_t i = 0; i < count; ++i) {
                    if (i == info.currentSubsong) {
                        inspected.durations[static_cast<std::size_t>(i)] = info.duration;
                        continue;
                    }
                    try {
                        decoder->selectSubsong(i);
                        inspected.durations[static_cast<std::size_t>(i)] = decoder->info().duration;
                    } catch (const std::exception&) {
                        // this subsong's duration stays unknown
                    }
                }
            }
            return inspected;
        } catch (const std::exception&) {
            // the next candidate may read it
        }
    }
    return std::nullopt;
}

std::string inspectorSignature(const DecoderRegistry& registry) {
    std::string signature = "2";
    for (const auto& factory : registry.factories()) {
        signature += " ";
        signature += factory->name();
    }
    return signature;
}

std::string relativeFolder(const fs::path& path, const fs::path& root) {
    std::error_code error;
    const fs::path canonicalRoot = fs::weakly_canonical(root, error);
    return error ? std::string() : folderUnder(path, canonicalRoot);
}

ScanResult Library::scan(ScanProgress& progress, const std::atomic<bool>& cancel, std::int32_t threads) {
    ScanResult result;
    const fs::path rootFolder = root();
    if (rootFolder.empty()) {
        throw std::runtime_error("cartella della libreria non scelta");
    }
    std::error_code error;
    if (!fs::is_directory(fs::status(rootFolder, error))) {
        throw std::runtime_error("la cartella " + rootFolder.string() + " non esiste");
    }

    std::error_code rootError;
    const fs::path canonicalRoot = fs::weakly_canonical(rootFolder, rootError);

    // Rows reported while the scan runs; when it ends the index reads the table again, which takes
    // in its removals and whatever another program wrote meanwhile.
    {
        std::lock_guard lock(changesMutex_);
        scanning_ = true;
    }
    struct ScanEnd {
        Library& library;
        ~ScanEnd() {
            std::lock_guard lock(library.changesMutex_);
            library.scanning_ = false;
            library.reloadIndex_ = true;
            library.changedRefs_.clear();
        }
    } scanEnd{*this};

    std::vector<WalkRecord> records;
    const bool walked = walk(rootFolder, cancel, progress, records);
    progress.counting = false;
    result.files = static_cast<std::int32_t>(records.size());

    const Connection db = openDatabase(path_);
    std::unordered_map<std::string, Stamp> known;
    {
        Statement select(db.get(), "SELECT path, size, mtime FROM files");
        while (select.step()) {
            known.emplace(select.text(0), Stamp{select.integer(1), select.integer(2)});
        }
    }
    const std::int64_t generation = nextGeneration(readSetting(db.get(), "scan"));
    DecoderRegistry registry;
    registerBuiltinDecoders(registry);
    const std::string signature = inspectorSignature(registry);
    const bool readAll = readSetting(db.get(), "inspector") != signature;

    Statement dropTracks(db.get(), "DELETE FROM tracks WHERE file = ? RETURNING ref");
    Statement upsertFile(db.get(), "INSERT INTO files (path, size, mtime, scan) VALUES (?, ?, ?, ?) ON CONFLICT(path) "
                                   "DO UPDATE SET size = excluded.size, mtime = excluded.mtime, scan = excluded.scan");
    Statement insertTrack(db.get(), "INSERT OR REPLACE INTO tracks (" + trackColumns("") +
                                        ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    Statement insertDuration(db.get(), "INSERT OR REPLACE INTO subsongs (track, number, duration) VALUES (?, ?, ?)");

    transaction(db.get(), [&] { writeSetting(db.get(), "scan", std::to_string(generation)); });

    // Unchanged files are left as they are: only the new and changed ones are read and written.
    std::vector<bool> changed(records.size());
    std::vector<Inspectors::Job> jobs;
    fs::path lastParent;
    std::string lastFolder;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const WalkRecord& record = records[i];
        std::string pathText = pathToText(record.path);
        const auto found = known.find(pathText);
        if (found != known.end()) {
            found->second.walked = true;
            if (!readAll && found->second.size == record.size && found->second.mtime == record.mtime) {
                continue;
            }
        }
        changed[i] = true;
        // The walk lists a folder's files together, so one resolution serves them all.
        if (record.path.parent_path() != lastParent) {
            lastParent = record.path.parent_path();
            lastFolder = rootError ? std::string() : folderUnder(lastParent, canonicalRoot);
        }
        jobs.push_back({&record, std::move(pathText), lastFolder});
    }
    Inspectors inspectors(jobs, inspectingThreads(threads));

    // The index learns of rows only once they are committed.
    WriteBatch batch([&](const std::vector<WriteBatch::File>& files) {
        std::vector<std::string> written;
        transaction(db.get(), [&] {
            for (const auto& [record, pathText, tracks] : files) {
                dropTracks.bindText(1, *pathText);
                while (dropTracks.step()) {
                    written.push_back(dropTracks.text(0));
                }
                dropTracks.reset();
                upsertFile.bindText(1, *pathText);
                upsertFile.bindInt(2, record->size);
                upsertFile.bindInt(3, record->mtime);
                upsertFile.bindInt(4, generation);
                upsertFile.step();
                upsertFile.reset();
                for (const auto& [track, durations] : tracks) {
                    written.push_back(track.ref);
                    bindTrack(insertTrack, track);
                    insertTrack.step();
                    insertTrack.reset();
                    for (std::size_t number = 0; number < durations.size(); ++number) {
                        insertDuration.bindText(1, track.ref);
                        insertDuration.bindInt(2, static_cast<std::int64_t>(number));
                        insertDuration.bindDuration(3, durations[number]);
                        insertDuration.step();
                        insertDuration.reset();
                    }
                }
            }
        });
        noteChangedTracks(std::move(written));
    });
    std::size_t job = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (cancel) {
            result.incomplete = true;
            break;
        }
        if (!changed[i]) {
            ++progress.checked;
            continue;
        }
        const std::string& pathText = jobs[job++].pathText;
        if (!inspectors.readyBy(batch.due())) {
            batch.write();
        }
        std::vector<Inspected> tracks = inspectors.next();
        result.tracks += static_cast<std::int32_t>(tracks.size());
        batch.add({&records[i], &pathText, std::move(tracks)});
        ++result.changed;
        progress.changed = result.changed;
        progress.tracks = result.tracks;
        ++progress.checked;
    }
    batch.write();

    if (!result.incomplete) {
        if (walked) {
            transaction(db.get(), [&] {
                Statement remove(db.get(), "DELETE FROM files WHERE path = ?");
                for (const auto& [pathText, stamp] : known) {
                    if (!stamp.walked) {
                        remove.bindText(1, pathText);
                        remove.step();
                        result.removed += sqlite3_changes(db.get());
                        remove.reset();
                    }
                }
                writeSetting(db.get(), "inspector", signature);
            });
        } else {
            result.incomplete = true;
        }
    }
    return result;
}

} // namespace qz
