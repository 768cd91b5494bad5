// The platform's output layer (PulseAudio/PipeWire through libpulse, ALSA for
// exclusive use). It stands where an audio library's context, device and the
// device watcher would: the engine core calls only these hooks, and the public
// device functions of engine.h are defined beside them.
#pragma once

struct engine_context;

struct engine_device_record {
    char id[256];    // the server's sink name (or ALSA device id)
    char name[256];  // what the operator sees: the sink's description
    int is_default;
};

// Engine creation step "initialise the audio context" (sets context_ok) and the
// monitor. A machine without a sound server still gets a context: the ALSA
// default device is then the shared path. Returns 0, or -1 when not even that
// can be had.
int engine_output_backend_init(engine_context* e);
// Engine destruction: close an open device on purpose, stop watching, release
// exclusive use, destroy the monitor.
void engine_output_backend_shutdown(engine_context* e);
// Last step of destruction: drop the sound-server connection.
void engine_output_backend_free(engine_context* e);
