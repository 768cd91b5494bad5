// ALSA: exclusive use of a sink's hardware device, and the playback stream
// used for it and, without a sound server, on the ALSA default device.
#pragma once

#include <stdint.h>

struct engine_context;
struct engine_alsa_stream;

// Takes (take 1) or releases (take 0) exclusive use of the sink's hardware
// device. Taking succeeds only when the device could be opened for us alone;
// a device another program holds is refused. 1 on success, else 0.
int engine_exclusive_mode(engine_context* e, const char* uid, int take);

// A stream on the held hardware device when exclusive use is held, else on
// the named ALSA device. 0, or -3.
int engine_alsa_stream_init(engine_context* e, const char* alsa_name, engine_alsa_stream** out, int* rate);
int engine_alsa_stream_start(engine_alsa_stream* s);
void engine_alsa_stream_uninit(engine_alsa_stream* s);
int32_t engine_alsa_stream_underflows(const engine_alsa_stream* s);

struct engine_device_record;
// Without a sound server: the ALSA default device is the one device listed.
int engine_alsa_list(engine_device_record* out, int max);
