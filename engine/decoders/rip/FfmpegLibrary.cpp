#include "decoders/rip/FfmpegLibrary.h"

#include "LibraryNames.h"
#include "core/LazyLibrary.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <cstdarg>

namespace qz::ffmpeg {
namespace {

void discardLog(void*, int, const char*, std::va_list) {}

LazyLibrary& libraries() {
    static LazyLibrary& opened =
        LazyLibrary::kept("FFmpeg", {kAvutilSoname, kSwresampleSoname, kAvcodecSoname, kAvformatSoname});
    return opened;
}

} // namespace

bool loadLibrary() {
    static const bool loaded = [] {
        if (!libraries().load()) {
            return false;
        }
        libraries().function<decltype(&::av_log_set_callback)>("av_log_set_callback")(discardLog);
        return true;
    }();
    return loaded;
}

void requireLibrary() {
    loadLibrary();
    libraries().require(); // throws the reason when the opening failed
}

} // namespace qz::ffmpeg

namespace {

// Through loadLibrary, so that FFmpeg is silenced whichever function opens it.
template <typename Function> Function bind(const char* symbol) {
    qz::ffmpeg::loadLibrary();
    return qz::ffmpeg::libraries().function<Function>(symbol);
}

} // namespace

// Each function hands its call on to FFmpeg's function of the same name.
extern "C" {

int av_channel_layout_copy(AVChannelLayout* dst, const AVChannelLayout* src) {
    static const auto call = bind<decltype(&::av_channel_layout_copy)>("av_channel_layout_copy");
    return call(dst, src);
}

void av_channel_layout_default(AVChannelLayout* ch_layout, int nb_channels) {
    static const auto call = bind<decltype(&::av_channel_layout_default)>("av_channel_layout_default");
    call(ch_layout, nb_channels);
}

void av_channel_layout_uninit(AVChannelLayout* channel_layout) {
    static const auto call = bind<decltype(&::av_channel_layout_uninit)>("av_channel_layout_uninit");
    call(channel_layout);
}

const AVInputFormat* av_demuxer_iterate(void** opaque) {
    static const auto call = bind<decltype(&::av_demuxer_iterate)>("av_demuxer_iterate");
    return call(opaque);
}

AVDictionaryEntry* av_dict_get(const AVDictionary* m, const char* key, const AVDictionaryEntry* prev, int flags) {
    static const auto call = bind<decltype(&::av_dict_get)>("av_dict_get");
    return call(m, key, prev, flags);
}

int av_find_best_stream(AVFormatContext* ic, enum AVMediaType type, int wanted_stream_nb, int related_stream,
                        const AVCodec** decoder_ret, int flags) {
    static const auto call = bind<decltype(&::av_find_best_stream)>("av_find_best_stream");
    return call(ic, type, wanted_stream_nb, related_stream, decoder_ret, flags);
}

const AVInputFormat* av_find_input_format(const char* short_name) {
    static const auto call = bind<decltype(&::av_find_input_format)>("av_find_input_format");
    return call(short_name);
}

AVFrame* av_frame_alloc(void) {
    static const auto call = bind<decltype(&::av_frame_alloc)>("av_frame_alloc");
    return call();
}

void av_frame_free(AVFrame** frame) {
    static const auto call = bind<decltype(&::av_frame_free)>("av_frame_free");
    call(frame);
}

void av_frame_unref(AVFrame* frame) {
    static const auto call = bind<decltype(&::av_frame_unref)>("av_frame_unref");
    call(frame);
}

void av_free(void* ptr) {
    static const auto call = bind<decltype(&::av_free)>("av_free");
    call(ptr);
}

void av_freep(void* ptr) {
    static const auto call = bind<decltype(&::av_freep)>("av_freep");
    call(ptr);
}

void* av_malloc(size_t size) {
    static const auto call = bind<decltype(&::av_malloc)>("av_malloc");
    return call(size);
}

int av_match_ext(const char* filename, const char* extensions) {
    static const auto call = bind<decltype(&::av_match_ext)>("av_match_ext");
    return call(filename, extensions);
}

AVPacket* av_packet_alloc(void) {
    static const auto call = bind<decltype(&::av_packet_alloc)>("av_packet_alloc");
    return call();
}

void av_packet_free(AVPacket** pkt) {
    static const auto call = bind<decltype(&::av_packet_free)>("av_packet_free");
    call(pkt);
}

void av_packet_unref(AVPacket* pkt) {
    static const auto call = bind<decltype(&::av_packet_unref)>("av_packet_unref");
    call(pkt);
}

const AVInputFormat* av_probe_input_format3(const AVProbeData* pd, int is_opened, int* score_ret) {
    static const auto call = bind<decltype(&::av_probe_input_format3)>("av_probe_input_format3");
    return call(pd, is_opened, score_ret);
}

int av_read_frame(AVFormatContext* s, AVPacket* pkt) {
    static const auto call = bind<decltype(&::av_read_frame)>("av_read_frame");
    return call(s, pkt);
}

int av_seek_frame(AVFormatContext* s, int stream_index, int64_t timestamp, int flags) {
    static const auto call = bind<decltype(&::av_seek_frame)>("av_seek_frame");
    return call(s, stream_index, timestamp, flags);
}

AVCodecContext* avcodec_alloc_context3(const AVCodec* codec) {
    static const auto call = bind<decltype(&::avcodec_alloc_context3)>("avcodec_alloc_context3");
    return call(codec);
}

const AVCodec* avcodec_find_decoder(enum AVCodecID id) {
    static const auto call = bind<decltype(&::avcodec_find_decoder)>("avcodec_find_decoder");
    return call(id);
}

void avcodec_flush_buffers(AVCodecContext* avctx) {
    static const auto call = bind<decltype(&::avcodec_flush_buffers)>("avcodec_flush_buffers");
    call(avctx);
}

void avcodec_free_context(AVCodecContext** avctx) {
    static const auto call = bind<decltype(&::avcodec_free_context)>("avcodec_free_context");
    call(avctx);
}

const char* avcodec_get_name(enum AVCodecID id) {
    static const auto call = bind<decltype(&::avcodec_get_name)>("avcodec_get_name");
    return call(id);
}

int avcodec_open2(AVCodecContext* avctx, const AVCodec* codec, AVDictionary** options) {
    static const auto call = bind<decltype(&::avcodec_open2)>("avcodec_open2");
    return call(avctx, codec, options);
}

AVCodecParameters* avcodec_parameters_alloc(void) {
    static const auto call = bind<decltype(&::avcodec_parameters_alloc)>("avcodec_parameters_alloc");
    return call();
}

int avcodec_parameters_copy(AVCodecParameters* dst, const AVCodecParameters* src) {
    static const auto call = bind<decltype(&::avcodec_parameters_copy)>("avcodec_parameters_copy");
    return call(dst, src);
}

void avcodec_parameters_free(AVCodecParameters** par) {
    static const auto call = bind<decltype(&::avcodec_parameters_free)>("avcodec_parameters_free");
    call(par);
}

int avcodec_parameters_to_context(AVCodecContext* codec, const AVCodecParameters* par) {
    static const auto call = bind<decltype(&::avcodec_parameters_to_context)>("avcodec_parameters_to_context");
    return call(codec, par);
}

int avcodec_receive_frame(AVCodecContext* avctx, AVFrame* frame) {
    static const auto call = bind<decltype(&::avcodec_receive_frame)>("avcodec_receive_frame");
    return call(avctx, frame);
}

int avcodec_send_packet(AVCodecContext* avctx, const AVPacket* avpkt) {
    static const auto call = bind<decltype(&::avcodec_send_packet)>("avcodec_send_packet");
    return call(avctx, avpkt);
}

AVFormatContext* avformat_alloc_context(void) {
    static const auto call = bind<decltype(&::avformat_alloc_context)>("avformat_alloc_context");
    return call();
}

void avformat_close_input(AVFormatContext** s) {
    static const auto call = bind<decltype(&::avformat_close_input)>("avformat_close_input");
    call(s);
}

int avformat_find_stream_info(AVFormatContext* ic, AVDictionary** options) {
    static const auto call = bind<decltype(&::avformat_find_stream_info)>("avformat_find_stream_info");
    return call(ic, options);
}

int avformat_open_input(AVFormatContext** ps, const char* url, const AVInputFormat* fmt, AVDictionary** options) {
    static const auto call = bind<decltype(&::avformat_open_input)>("avformat_open_input");
    return call(ps, url, fmt, options);
}

AVIOContext* avio_alloc_context(unsigned char* buffer, int buffer_size, int write_flag, void* opaque,
                                int (*read_packet)(void* opaque, uint8_t* buf, int buf_size),
                                int (*write_packet)(void* opaque, uint8_t* buf, int buf_size),
                                int64_t (*seek)(void* opaque, int64_t offset, int whence)) {
    static const auto call = bind<decltype(&::avio_alloc_context)>("avio_alloc_context");
    return call(buffer, buffer_size, write_flag, opaque, read_packet, write_packet, seek);
}

void avio_context_free(AVIOContext** s) {
    static const auto call = bind<decltype(&::avio_context_free)>("avio_context_free");
    call(s);
}

int swr_alloc_set_opts2(struct SwrContext** ps, AVChannelLayout* out_ch_layout, enum AVSampleFormat out_sample_fmt,
                        int out_sample_rate, AVChannelLayout* in_ch_layout, enum AVSampleFormat in_sample_fmt,
                        int in_sample_rate, int log_offset, void* log_ctx) {
    static const auto call = bind<decltype(&::swr_alloc_set_opts2)>("swr_alloc_set_opts2");
    return call(ps, out_ch_layout, out_sample_fmt, out_sample_rate, in_ch_layout, in_sample_fmt, in_sample_rate,
                log_offset, log_ctx);
}

int swr_convert(struct SwrContext* s, uint8_t** out, int out_count, const uint8_t** in, int in_count) {
    static const auto call = bind<decltype(&::swr_convert)>("swr_convert");
    return call(s, out, out_count, in, in_count);
}

void swr_free(struct SwrContext** s) {
    static const auto call = bind<decltype(&::swr_free)>("swr_free");
    call(s);
}

int swr_get_out_samples(struct SwrContext* s, int in_samples) {
    static const auto call = bind<decltype(&::swr_get_out_samples)>("swr_get_out_samples");
    return call(s, in_samples);
}

int swr_init(struct SwrContext* s) {
    static const auto call = bind<decltype(&::swr_init)>("swr_init");
    return call(s);
}

int swr_set_matrix(struct SwrContext* s, const double* matrix, int stride) {
    static const auto call = bind<decltype(&::swr_set_matrix)>("swr_set_matrix");
    return call(s, matrix, stride);
}

} // extern "C"
