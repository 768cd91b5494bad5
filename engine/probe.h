// Whether a file holds sound at all, without reading it through.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// 0 (ENGINE_OK) when the file opens and its first frames decode; else -4 or
// -5 (a file of spaces or zeros named like a song is -5).
int engine_probe_file(const char* path);

#ifdef __cplusplus
}
#endif
