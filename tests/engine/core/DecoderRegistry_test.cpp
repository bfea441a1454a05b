#include "core/DecoderRegistry.h"

#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace qz {
namespace {

// A decoder that renders nothing; only its identity matters to the registry.
class NullDecoder : public Decoder {
public:
    explicit NullDecoder(std::string backend) { info_.backend = std::move(backend); }
    const TrackInfo& info() const override { return info_; }
    void selectSubsong(std::int32_t) override {}
    std::uint64_t render(float*, std::uint64_t) override { return 0; }
    double position() const override { return 0; }

private:
    TrackInfo info_;
};

struct ScriptedFactory : DecoderFactory {
    ScriptedFactory(std::string id_, std::int32_t score_, std::function<void()> onOpen_ = {})
        : id(std::move(id_)), score(score_), onOpen(std::move(onOpen_)) {}
    std::string_view name() const override { return id; }
    std::string_view description() const override { return "scripted"; }
    std::int32_t probe(const SourceFile&) override { return score; }
    std::unique_ptr<Decoder> open(const SourceFile&, const OutputSpec&) override {
        ++opens;
        if (onOpen) {
            onOpen();
        }
        return std::make_unique<NullDecoder>(id);
    }
    std::string id;
    std::int32_t score;
    std::function<void()> onOpen;
    int opens = 0;
};

void refuse(const char* message) {
    throw DecoderError(message);
}

struct Registry {
    DecoderRegistry registry;
    ScriptedFactory& add(std::string id, std::int32_t score, std::function<void()> onOpen = {}) {
        auto factory = std::make_unique<ScriptedFactory>(std::move(id), score, std::move(onOpen));
        ScriptedFactory& ref = *factory;
        registry.add(std::move(factory));
        return ref;
    }
    std::string openMessage(std::string_view backend = {}) {
        try {
            registry.open(SourceFile{}, OutputSpec{}, backend);
        } catch (const DecoderError& error) {
            return error.what();
        }
        return "<opened>";
    }
};

TEST(DecoderRegistry, ProbeSortsByScoreKeepingRegistrationOrderForTies) {
    Registry r;
    r.add("a", 60);
    r.add("none", 0);
    r.add("b", 60);
    r.add("negative", -5);
    r.add("c", 61);
    const auto results = r.registry.probe(SourceFile{});
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].factory->name(), "c");
    EXPECT_EQ(results[1].factory->name(), "a");
    EXPECT_EQ(results[2].factory->name(), "b");
    EXPECT_EQ(results[0].score, 61);
}

TEST(DecoderRegistry, OpensBestCandidateAndStopsThere) {
    Registry r;
    auto& low = r.add("low", 10);
    auto& high = r.add("high", 90);
    auto decoder = r.registry.open(SourceFile{}, OutputSpec{});
    EXPECT_EQ(decoder->info().backend, "high");
    EXPECT_EQ(high.opens, 1);
    EXPECT_EQ(low.opens, 0);
}

TEST(DecoderRegistry, FallsBackPastRefusals) {
    Registry r;
    r.add("first", 90, [] { refuse("no"); });
    r.add("second", 50);
    EXPECT_EQ(r.registry.open(SourceFile{}, OutputSpec{})->info().backend, "second");
}

TEST(DecoderRegistry, CollectsEveryRefusalInProbeOrder) {
    Registry r;
    r.add("gme", 40, [] { refuse("file troppo corto"); });
    r.add("sid", 80, [] { refuse("intestazione PSID non valida"); });
    EXPECT_EQ(r.openMessage(), "nessun backend è riuscito ad aprire il file:"
                               "\n  sid: intestazione PSID non valida"
                               "\n  gme: file troppo corto");
}

TEST(DecoderRegistry, SingleRefusalGivesOneLine) {
    Registry r;
    r.add("xa", 5, [] { refuse("settore non valido"); });
    EXPECT_EQ(r.openMessage(), "nessun backend è riuscito ad aprire il file:\n  xa: settore non valido");
}

TEST(DecoderRegistry, UnclaimedFileIsUnrecognised) {
    Registry r;
    r.add("a", 0);
    EXPECT_EQ(r.openMessage(), "formato non riconosciuto");
    DecoderRegistry empty;
    EXPECT_THROW(empty.open(SourceFile{}, OutputSpec{}), DecoderError);
}

TEST(DecoderRegistry, NamedBackendIsMatchedExactly) {
    Registry r;
    auto& gme = r.add("gme", 0);
    EXPECT_EQ(r.registry.open(SourceFile{}, OutputSpec{}, "gme")->info().backend, "gme");
    EXPECT_EQ(gme.opens, 1);
    EXPECT_EQ(r.openMessage("GME"), "backend sconosciuto: GME");
    EXPECT_EQ(r.registry.find("gm"), nullptr);
}

TEST(DecoderRegistry, NamedBackendFailurePassesUnchanged) {
    Registry r;
    r.add("gme", 10, [] { refuse("corrotto"); });
    EXPECT_EQ(r.openMessage("gme"), "corrotto");
}

TEST(DecoderRegistry, OtherExceptionEndsTheAttemptAtOnce) {
    Registry r;
    r.add("first", 90, [] { throw std::runtime_error("resampler non disponibile"); });
    auto& second = r.add("second", 50);
    try {
        r.registry.open(SourceFile{}, OutputSpec{});
        FAIL() << "expected an exception";
    } catch (const DecoderError&) {
        FAIL() << "a runtime error must not become a refusal";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "resampler non disponibile");
    }
    EXPECT_EQ(second.opens, 0);
}

TEST(DecoderRegistry, ThrowingProbeReachesTheCaller) {
    struct ThrowingProbe : ScriptedFactory {
        ThrowingProbe() : ScriptedFactory("bad", 1) {}
        std::int32_t probe(const SourceFile&) override { throw std::runtime_error("probe"); }
    };
    DecoderRegistry registry;
    registry.add(std::make_unique<ThrowingProbe>());
    EXPECT_THROW(registry.probe(SourceFile{}), std::runtime_error);
}

// Claims every file and remembers how much of it each call was given.
struct SizeRecorder : ScriptedFactory {
    SizeRecorder(std::string id, std::int32_t score, bool streaming)
        : ScriptedFactory(std::move(id), score), streams(streaming) {}
    std::int32_t probe(const SourceFile& source) override {
        probed.push_back(source.data.size());
        return score;
    }
    std::unique_ptr<Decoder> open(const SourceFile& source, const OutputSpec& spec) override {
        opened.push_back(source.data.size());
        whole.push_back(source.complete());
        return ScriptedFactory::open(source, spec);
    }
    bool streamsFromFile() const override { return streams; }
    bool streams;
    std::vector<std::uint64_t> probed;
    std::vector<std::uint64_t> opened;
    std::vector<bool> whole;
};

// A file no larger than `size` bytes on disk: its first bytes, then a hole.
std::filesystem::path sparseFile(const std::filesystem::path& path, std::uint64_t size) {
    test::writeBytes(path, {'Q', 'Z'});
    std::filesystem::resize_file(path, size);
    return path;
}

// A probe sees only the start of a large file; a backend that decodes from memory gets it whole,
// read once for every candidate, and one that streams gets the start and reads the file itself.
TEST(DecoderRegistry, LargeFilesAreReadWholeOnlyForTheBackendThatOpensThem) {
    test::TempDir dir;
    const std::uint64_t size = kProbeBytes + 5;
    const SourceFile probed = probeSourceFile(sparseFile(dir.path() / "large.bin", size));
    ASSERT_FALSE(probed.complete());

    DecoderRegistry registry;
    auto memory = std::make_unique<SizeRecorder>("memory", 50, false);
    auto refusing = std::make_unique<SizeRecorder>("refusing", 60, false);
    refusing->onOpen = [] { refuse("no"); };
    auto streaming = std::make_unique<SizeRecorder>("streaming", 40, true);
    SizeRecorder& memoryRef = *memory;
    SizeRecorder& refusingRef = *refusing;
    SizeRecorder& streamingRef = *streaming;
    registry.add(std::move(memory));
    registry.add(std::move(refusing));
    registry.add(std::move(streaming));

    EXPECT_EQ(registry.open(probed, OutputSpec{})->info().backend, "memory");
    EXPECT_EQ(memoryRef.probed, std::vector<std::uint64_t>{kProbeBytes});
    EXPECT_EQ(refusingRef.opened, std::vector<std::uint64_t>{size});
    EXPECT_EQ(memoryRef.opened, std::vector<std::uint64_t>{size});
    EXPECT_EQ(memoryRef.whole, std::vector<bool>{true});

    EXPECT_EQ(registry.open(probed, OutputSpec{}, "streaming")->info().backend, "streaming");
    EXPECT_EQ(streamingRef.opened, std::vector<std::uint64_t>{kProbeBytes});
    EXPECT_EQ(streamingRef.whole, std::vector<bool>{false});
}

TEST(DecoderRegistry, FilesBeyond256MiBReachOnlyTheBackendsThatStream) {
    test::TempDir dir;
    const SourceFile probed = probeSourceFile(sparseFile(dir.path() / "huge.bin", kMaxUnpackedSize + 1));
    DecoderRegistry registry;
    auto memory = std::make_unique<SizeRecorder>("memory", 50, false);
    SizeRecorder& memoryRef = *memory;
    registry.add(std::move(memory));
    try {
        registry.open(probed, OutputSpec{});
        FAIL() << "opened a file beyond the limit";
    } catch (const DecoderError& error) {
        EXPECT_STREQ(error.what(), "nessun backend è riuscito ad aprire il file:\n"
                                   "  memory: file troppo grande da leggere in memoria (oltre 256 MiB)");
    }
    EXPECT_TRUE(memoryRef.opened.empty());
    registry.add(std::make_unique<SizeRecorder>("streaming", 40, true));
    EXPECT_EQ(registry.open(probed, OutputSpec{})->info().backend, "streaming");
}

} // namespace
} // namespace qz
