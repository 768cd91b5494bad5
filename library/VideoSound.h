// The sound of a video file as an MPEG-4 audio file (".m4a"), so that the rest
// of the program only ever plays audio files.
#pragma once

#include <QString>

#include <cstdint>

// The one code this adds to the engine's: the file has pictures but no sound.
inline constexpr int32_t kVideoWithoutSound = -9;
// And: the destination's disk ran out of space.
inline constexpr int32_t kVideoDiskFull = -28;
// And: the destination's disk refused a write for another cause (its errno
// in *diskError).
inline constexpr int32_t kVideoDiskRefused = -29;

// Writes the first sound stream of the source into the destination: copied as
// it is when it is already AAC, else encoded to AAC. The title tag goes along.
// 0 ok; -4 the source is no readable file; -5 no sound could be taken (also no
// streams at all, or a file that is no media); -9 pictures without sound;
// -10 (ENGINE_NO_FFMPEG) FFmpeg's libraries cannot be loaded this run;
// -28 the disk of the destination is full; -29 it refused a write otherwise
// (*diskError, when given, gets the errno).
// Written into the open file destinationFd (a file the caller made and
// owns, named or not), left empty on failure. Blocks until done: background
// only.
int32_t extractAudioFromVideo(const QString& source, int destinationFd, int* diskError = nullptr);
