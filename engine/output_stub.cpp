// Placeholder output layer until the device layer lands: no devices, every
// open is "not ready".
#include "engine_internal.h"
#include "output.h"

int engine_output_backend_init(engine_context* e) {
    e->context_ok = 1;
    return 0;
}
void engine_output_backend_shutdown(engine_context*) {}
void engine_output_backend_free(engine_context* e) { e->context_ok = 0; }

extern "C" {
int engine_refresh_devices(engine_context*) { return 0; }
int engine_device_name(engine_context*, int, char* buf, int len) {
    if (buf && len > 0) buf[0] = 0;
    return 0;
}
int engine_device_is_default(engine_context*, int) { return 0; }
int engine_open_output(engine_context*, const char*, int) { return ENGINE_NOT_READY; }
void engine_close_output(engine_context*) {}
}
