// Opening an audio file for reading. Every file the engine reads (decoders,
// title tags, the library's video sound) is opened here first, so that a
// FIFO, a device node or a folder named like a song is refused at once
// instead of blocking a worker thread forever.
#pragma once

#include <stdint.h>

#include <string>

// A descriptor (>= 0) on a regular file, blocking reads restored; or -4 (no
// usable path) or -5 (missing, unreadable or not a regular file). size_out,
// when given, gets the file's size in bytes.
int engine_audio_file_open(const char* path, int64_t* size_out = nullptr);

// A URL under which FFmpeg's file protocol opens the very file behind fd,
// whatever happens to the path afterwards.
std::string engine_audio_file_url(int fd);

// engine_ffmpeg_open_input on a descriptor from engine_audio_file_open,
// which stays the caller's: 0 or -5.
struct AVFormatContext;
int engine_ffmpeg_open_fd(int fd, AVFormatContext** fmt);
