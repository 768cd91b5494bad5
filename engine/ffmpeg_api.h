// FFmpeg, loaded the first time a file needs it. Linked outright, its
// libraries and the hundred or so they pull in (codecs, TLS, hardware video)
// are mapped and started before main: most of the program's time before its
// window, for the AAC family, videos, CAF and AIFF that many runs never open.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libswresample/swresample.h>
}

#define ENGINE_FFMPEG_CALLS(X)                                                                              \
    X(av_audio_fifo_alloc) X(av_audio_fifo_free) X(av_audio_fifo_read) X(av_audio_fifo_size)                \
    X(av_audio_fifo_write) X(av_channel_layout_compare) X(av_channel_layout_copy)                           \
    X(av_channel_layout_default) X(av_channel_layout_uninit) X(av_dict_free) X(av_dict_get) X(av_dict_set)  \
    X(av_find_best_stream) X(av_frame_alloc) X(av_frame_free) X(av_frame_get_buffer) X(av_frame_unref)      \
    X(av_freep) X(av_interleaved_write_frame) X(av_log_set_level) X(av_packet_alloc) X(av_packet_free)      \
    X(av_packet_rescale_ts) X(av_packet_unref) X(av_read_frame) X(av_rescale_q) X(av_rescale_q_rnd)         \
    X(av_samples_alloc_array_and_samples) X(av_write_trailer) X(avcodec_alloc_context3)                     \
    X(avcodec_find_decoder) X(avcodec_find_encoder) X(avcodec_flush_buffers) X(avcodec_free_context)        \
    X(avcodec_open2) X(avcodec_parameters_copy) X(avcodec_parameters_from_context)                          \
    X(avcodec_parameters_to_context) X(avcodec_receive_frame) X(avcodec_receive_packet)                     \
    X(avcodec_send_frame) X(avcodec_send_packet) X(avformat_alloc_output_context2) X(avformat_close_input)  \
    X(avformat_find_stream_info) X(avformat_free_context) X(avformat_index_get_entries_count)               \
    X(avformat_index_get_entry) X(avformat_new_stream) X(avformat_open_input) X(avformat_seek_file)         \
    X(avformat_write_header) X(avio_closep) X(avio_open2) X(swr_alloc_set_opts2) X(swr_convert) X(swr_free) \
    X(swr_get_out_samples) X(swr_init)

// The FFmpeg functions the program calls, with the headers' own types.
struct engine_ffmpeg_api {
#define ENGINE_FFMPEG_MEMBER(name) decltype(&::name) name = nullptr;
    ENGINE_FFMPEG_CALLS(ENGINE_FFMPEG_MEMBER)
#undef ENGINE_FFMPEG_MEMBER
};

// The libraries of the major versions the program was built against, loaded
// on the first call (any thread, once; a second thread waits for that load);
// null when one of them is missing or says another major in its version
// function, or one of the functions is missing, and then every FFmpeg open
// fails with ENGINE_NO_FFMPEG.
const engine_ffmpeg_api* engine_ffmpeg_load();

// The functions, for code that runs only once an FFmpeg open has succeeded
// (engine_ffmpeg_open_input or engine_ffmpeg_open_fd) or engine_ffmpeg_load
// returned the table: null otherwise, so a failure path that may run without
// the libraries asks engine_ffmpeg_load first.
inline const engine_ffmpeg_api& ffmpeg() { return *engine_ffmpeg_load(); }
