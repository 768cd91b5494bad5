// The device watcher: sink list and server changes through the sound
// server's subscription, the watched sink's ports for the cable being pulled.
#pragma once

#include <stdint.h>

#include <atomic>

struct engine_backend;
struct engine_device_monitor;

// Data sources, as four-char codes: the built-in speaker, any other port, none
// known (a sink without ports, such as a null sink).
enum : uint32_t {
    ENGINE_SOURCE_NONE = 0,
    ENGINE_SOURCE_SPEAKER = 0x6973706b,  // 'ispk'
    ENGINE_SOURCE_OTHER = 0x6f757470,    // 'outp'
};

// One look at a sink's active port. `connected` is the jack: 1 plugged in,
// 0 the port reports itself unavailable, -1 the port cannot tell.
struct engine_port_reading {
    uint32_t source = ENGINE_SOURCE_NONE;
    int connected = -1;
};

// What the monitor remembers of the watched sink between looks.
struct engine_port_memory {
    uint32_t data_source = ENGINE_SOURCE_NONE;
    int connected = -1;
};

enum { ENGINE_PORT_LOST = 1, ENGINE_PORT_UNPLUGGED = 2 };

// Reading of an active port given as the server describes it (has_port 0 for a
// sink without ports; available and type are libpulse's values).
engine_port_reading engine_port_read(int has_port, const char* port_name, uint32_t type, int available);
// The decision for one new look at the watched sink: a jack that goes out, or
// a switch to the built-in speaker from another known port, is a loss and
// marks the sink unplugged. A sink already on its speaker when watched does
// not count as losing its jack. Updates the memory.
int engine_port_step(engine_port_memory* m, const engine_port_reading& r);
// 1 while a sink seen unplugged still reads unplugged (jack out or speaker).
int engine_port_still_unplugged(const engine_port_reading& r);

// null when there is no sound server to watch (the engine then runs
// without a monitor; every function accepts null).
engine_device_monitor* engine_device_monitor_create(engine_backend* b, std::atomic<int32_t>* counter);
void engine_device_monitor_destroy(engine_device_monitor* m);
// Stops watching the previous sink; for a non-empty id watches that one.
void engine_device_monitor_watch(engine_device_monitor* m, const char* uid, std::atomic<int>* lost_flag);
int engine_device_still_unplugged(engine_device_monitor* m, const char* uid);
// The server connection was lost or made again (output_pulse.cpp).
void engine_device_monitor_server_lost(engine_device_monitor* m);
void engine_device_monitor_server_back(engine_device_monitor* m);
