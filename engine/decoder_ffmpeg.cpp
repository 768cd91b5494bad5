// FFmpeg back end (placeholder until the real one lands): refuses every file.
#include "decoder_backend.h"
#include "engine.h"

int engine_ffmpeg_open(engine_decoder*, const char* path) {
    return (path && *path) ? ENGINE_CANNOT_DECODE : ENGINE_BAD_PATH;
}
void engine_ffmpeg_close(engine_decoder* d) { d->audio_file = nullptr; }
int engine_ffmpeg_seek(engine_decoder*, int64_t) { return ENGINE_CANNOT_DECODE; }
int64_t engine_ffmpeg_read(engine_decoder*, float*, int64_t) { return 0; }
