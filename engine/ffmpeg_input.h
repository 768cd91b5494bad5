// Opening a local file with libavformat. Shared by the decoder, the title
// tag and the library's video-sound extraction, so that a file's name can
// never make FFmpeg reach the network or run another protocol, and only a
// regular file is ever opened (a FIFO would block the reader for good).
#pragma once

struct AVFormatContext;

// 0, or -4 (no usable path) / -5. Also quiets FFmpeg's own logging: the
// program keeps no log and a live operator has no terminal to read.
int engine_ffmpeg_open_input(const char* path, AVFormatContext** fmt);
// The same on a descriptor from engine_audio_file_open, which stays the caller's.
int engine_ffmpeg_open_fd(int fd, AVFormatContext** fmt);
