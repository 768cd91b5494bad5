// What the output layer's pieces (libpulse stream, ALSA stream, monitor)
// share: the open device record and the two device callbacks, which stand
// where an audio library's data and notification callbacks would.
#pragma once

#include <stdint.h>

struct engine_context;
struct engine_pulse_stream;
struct engine_alsa_stream;

// Exactly one of the two is set while a device is initialised.
struct engine_output_device {
    engine_pulse_stream* pulse = nullptr;
    engine_alsa_stream* alsa = nullptr;
    int rate = 0;  // Hz the device was initialised with
};

enum { ENGINE_NOTIFY_STARTED = 1, ENGINE_NOTIFY_STOPPED = 2 };

// Real-time: counts the call for the watchdog and renders `frames` stereo
// float frames into out.
void engine_data_callback(engine_context* e, float* out, uint32_t frames);
// Any thread: a stop the engine did not ask for is an output loss.
void engine_notification_callback(engine_context* e, int notification);
