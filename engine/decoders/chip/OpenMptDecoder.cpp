#include "decoders/chip/OpenMptDecoder.h"

#include <libopenmpt/libopenmpt.hpp>
#include <libopenmpt/libopenmpt_ext.hpp>

#include <algorithm>
#include <array>
#include <map>
#include <ostream>

namespace qz {
namespace {

std::string platformOf(const std::string& type) {
    static constexpr std::array<std::string_view, 21> amiga = {"mod", "m15",    "stk", "st26", "nst",  "pt36", "stp",
                                                               "ice", "med",    "okt", "dbm",  "digi", "sfx",  "sfx2",
                                                               "mms", "symmod", "ftm", "gmc",  "puma", "unic", "kris"};
    if (type == "tcb" || type == "dtm") {
        return "atarist";
    }
    for (std::string_view candidate : amiga) {
        if (type == candidate) {
            return "amiga";
        }
    }
    return "pc";
}

// Durations come from the patterns alone, so a scan need not decode sample data: most of a load.
std::map<std::string, std::string> loadControls(const OutputSpec& spec) {
    if (!spec.describeOnly) {
        return {};
    }
    return {{"load.skip_samples", "1"}, {"load.skip_plugins", "1"}};
}

class OpenMptDecoder : public Decoder {
public:
    OpenMptDecoder(const SourceFile& source, const OutputSpec& spec) : sampleRate_(spec.sampleRate) {
        try {
            module_ =
                std::make_unique<openmpt::module_ext>(source.data.data(), source.data.size(), log_, loadControls(spec));
        } catch (const openmpt::exception& error) {
            throw DecoderError(error.what());
        }
        interactive_ = static_cast<openmpt::ext::interactive*>(module_->get_interface(openmpt::ext::interactive_id));
        channelNames_ = module_->get_channel_names();

        info_.backend = "openmpt";
        info_.format = module_->get_metadata("type_long");
        info_.platform = platformOf(module_->get_metadata("type"));
        info_.player = module_->get_metadata("tracker");
        info_.title = module_->get_metadata("title");
        info_.author = module_->get_metadata("artist");
        info_.subsongCount = std::max(module_->get_num_subsongs(), 1);
        selectSubsong(0);
    }

    const TrackInfo& info() const override { return info_; }

    void selectSubsong(std::int32_t index) override {
        module_->select_subsong(index);
        info_.currentSubsong = index;
        info_.duration = module_->get_duration_seconds();
    }

    std::uint64_t render(float* out, std::uint64_t frames) override {
        return module_->read_interleaved_stereo(sampleRate_, static_cast<std::size_t>(frames), out);
    }

    bool canSeek() const override { return true; }
    // The library would carry a seek past the subsong's end on into the next one.
    void seek(double seconds) override {
        module_->set_position_seconds(std::min(seconds, info_.duration.value_or(seconds)));
    }
    double position() const override { return module_->get_position_seconds(); }

    std::vector<std::string> channels() const override {
        return interactive_ != nullptr ? channelNames_ : std::vector<std::string>{};
    }

    void setChannelMuted(std::int32_t index, bool muted) override {
        if (interactive_ != nullptr) {
            interactive_->set_channel_mute_status(index, muted);
        }
    }

private:
    std::ostream log_{nullptr}; // no buffer: whatever the library logs is dropped
    std::int32_t sampleRate_;
    std::unique_ptr<openmpt::module_ext> module_;
    openmpt::ext::interactive* interactive_ = nullptr; // owned by module_
    std::vector<std::string> channelNames_;
    TrackInfo info_;
};

} // namespace

std::string_view OpenMptDecoderFactory::name() const {
    return "openmpt";
}

std::string_view OpenMptDecoderFactory::description() const {
    return "libopenmpt: moduli tracker (MOD, XM, S3M, IT, MED, OKT, ...)";
}

std::int32_t OpenMptDecoderFactory::probe(const SourceFile& source) {
    if (source.data.empty()) {
        return 0; // the library throws on the null pointer of an empty vector
    }
    const int result = openmpt::probe_file_header(openmpt::probe_file_header_flags_default2, source.data.data(),
                                                  source.data.size(), source.size());
    return result == openmpt::probe_file_header_result_success ? 60 : 0;
}

std::unique_ptr<Decoder> OpenMptDecoderFactory::open(const SourceFile& source, const OutputSpec& spec) {
    return std::make_unique<OpenMptDecoder>(source, spec);
}

} // namespace qz
