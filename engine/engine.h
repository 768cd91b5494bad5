// The playback engine's one public header: plain functions over one opaque
// context. Nothing here knows about Qt or the application; the application
// polls what it needs from its tick.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct engine_context engine_context;
typedef struct engine_clip engine_clip;

// Low 8 bits: slot + 1 (1..48); bits 8..29: the slot's generation; 0 = none.
typedef int32_t engine_voice_handle;

enum {
    ENGINE_OK = 0,
    ENGINE_NOT_READY = -1,
    ENGINE_NO_DEVICE = -2,
    ENGINE_DEVICE_FAILED = -3,
    ENGINE_BAD_PATH = -4,
    ENGINE_CANNOT_DECODE = -5,
    ENGINE_CANCELLED = -7,
    ENGINE_NO_MEMORY = -8,
    // The file is one only FFmpeg could read, and its libraries cannot be
    // loaded (missing, or of another major version than the program's).
    ENGINE_NO_FFMPEG = -10,
};

enum { ENGINE_MAX_VOICES = 48, ENGINE_RING_SIZE = 4096 };

typedef struct engine_voice_options {
    double trim_in_s;   // play range start, seconds of the file
    double trim_out_s;  // play range end; <= 0 means the end of the file
    double fade_in_s;   // automatic fade-in from trim_in_s; 0 none
    double fade_out_s;  // automatic fade-out before the end; 0 none
    double gain_db;
    double start_s;  // negative or NaN: trim_in_s
    int32_t bus;     // 0 main, 1 effects
    int32_t loop;    // non-zero: loop between trim_in_s and the end
} engine_voice_options;

typedef struct engine_voice_info {
    double position_s;
    double duration_s;
    double fade_gain;
    double fade_remaining_s;
    int32_t status;      // 0 none, 1 loading, 2 ready, 3 playing, 4 paused, 5 ended, 6 error
    int32_t end_reason;  // 0 not ended, 1 reached its end, 2 stopped, 3 killed
    int32_t fading_to_stop;
    int32_t segue_started_handle;
    int32_t loop;
    int32_t error;
} engine_voice_info;

typedef struct engine_status {
    int32_t state;  // 2 output lost, 1 running, 0 stopped
    int32_t exclusive_granted;
    int32_t exclusive_refused;
    int32_t sample_rate;
    int32_t device_changes;
    int32_t underruns;
} engine_status;

typedef struct engine_analysis_result {
    double duration_s;
    double integrated_lufs;
    double true_peak_db;
    double lead_in_s;
    int32_t sample_rate;
    int32_t channels;
} engine_analysis_result;

// Lifecycle
engine_context* engine_create(void);
engine_context* engine_create_offline(uint32_t rate);
void engine_destroy(engine_context* e);
void engine_render_offline(engine_context* e, float* interleaved_stereo, uint32_t frames);

// Output device
// The number of output devices listed, or -1 when the sound server is there
// but gave no answer (the list is then empty, not known).
int engine_refresh_devices(engine_context* e);
// 1 while the sound server is there but does not answer (a connection or a
// request to it timed out); 0 once it answers again.
int engine_server_silent(engine_context* e);
int engine_device_name(engine_context* e, int index, char* buf, int buf_len);
int engine_device_is_default(engine_context* e, int index);
int engine_open_output(engine_context* e, const char* device_name, int exclusive);
void engine_close_output(engine_context* e);
void engine_get_status(engine_context* e, engine_status* out);
// Why the output counts as lost (state 2): the device went (unplugged,
// removed, switched to the speaker, the server gone), or it stopped asking
// for sound while it still stands: the server no longer answers.
enum { ENGINE_LOST_NONE = 0, ENGINE_LOST_DEVICE = 1, ENGINE_LOST_SILENT = 2 };
int engine_output_lost_reason(engine_context* e);
int engine_current_device_name(engine_context* e, char* buf, int buf_len);

// Master, ducking, meters
// The master levels the engine takes, in dB: the master control's travel. The
// master never boosts, so the limiter only meets the peaks of the material. A
// level outside the range or not a finite number is refused and the level
// stays as it was.
#define ENGINE_MASTER_DB_MIN (-30.0)
#define ENGINE_MASTER_DB_MAX 0.0
void engine_set_master_db(engine_context* e, double db);
void engine_set_duck(engine_context* e, int on);
void engine_read_peaks(engine_context* e, float* left, float* right);

// Voices
engine_voice_handle engine_voice_create(engine_context* e, const char* path, const engine_voice_options* opt);
void engine_voice_start(engine_context* e, engine_voice_handle h, double fade_in_s);
void engine_voice_pause(engine_context* e, engine_voice_handle h);
void engine_voice_resume(engine_context* e, engine_voice_handle h, double fade_s);
void engine_voice_stop(engine_context* e, engine_voice_handle h, int shape, double seconds);
void engine_voice_unfade(engine_context* e, engine_voice_handle h, double seconds);
void engine_voice_kill(engine_context* e, engine_voice_handle h);
void engine_voice_release(engine_context* e, engine_voice_handle h);
void engine_voice_seek(engine_context* e, engine_voice_handle h, double seconds);
void engine_voice_set_loop(engine_context* e, engine_voice_handle h, int flag);
void engine_voice_set_trim(engine_context* e, engine_voice_handle h, double in_s, double out_s);
void engine_voice_set_fades(engine_context* e, engine_voice_handle h, double fade_in_s, double fade_out_s);
void engine_voice_set_gain_db(engine_context* e, engine_voice_handle h, double db);
void engine_voice_get_info(engine_context* e, engine_voice_handle h, engine_voice_info* out);
void engine_voice_arm_segue(engine_context* e, engine_voice_handle h, engine_voice_handle target, double at_s,
                            double xfade_s);
void engine_voice_disarm_segue(engine_context* e, engine_voice_handle h);

// Effect clips: whole files held in memory at the engine rate
engine_clip* engine_clip_load(engine_context* e, const char* path, double* duration_out, double max_seconds);
void engine_clip_release(engine_clip* clip);
engine_voice_handle engine_clip_play(engine_context* e, engine_clip* clip, double gain_db);

// Files
int engine_analyze_file(const char* path, engine_analysis_result* out, float* waveform, int points,
                        const volatile int* cancel);
int engine_read_title_tag(const char* path, char* buf, int buf_len);

// Opens a local file with libavformat. Whoever reads a file through FFmpeg
// (the decoders, the title tag, the library's video sound) opens it here, so
// that a file's name can never make FFmpeg reach the network or run another
// protocol, and only a regular file is ever opened (a FIFO named like a song
// would block the reader for good). 0, or -4 (no usable path) / -5 (missing,
// not a regular file, or not a format FFmpeg knows) / -10 (FFmpeg's libraries
// cannot be loaded). Also quiets FFmpeg's
// own logging: the program keeps no log and a live operator has no terminal
// to read.
struct AVFormatContext;
int engine_ffmpeg_open_input(const char* path, struct AVFormatContext** fmt);

// FFmpeg's libraries are loaded once a run, by whichever thread asks first:
// 1 when they are there, 0 when they cannot be loaded. Blocks for the load
// (tens of milliseconds, more under load), so a background thread calls it
// ahead of the first file that needs them; any thread, any number at once.
int engine_ffmpeg_preload(void);
// The libraries that could not be loaded, as "libavformat.so.59, ..."; ""
// while they load fine. Loads them first when nothing has yet. A library
// that failed only because one named already did (it needs that one) is not
// named again.
const char* engine_ffmpeg_missing_libraries(void);

// One of the libraries named there, and why it could not be used.
typedef struct engine_ffmpeg_failure {
    char library[32];      // the name asked for, as "libavcodec.so.59"
    int32_t wanted_major;  // the major the program was built against
    // Non-zero: it loaded, but its version function says this other major,
    // and nothing else of it was called. Zero: it could not be loaded.
    int32_t found_major;
    char reason[480];  // the dynamic loader's reason, when it could not be loaded
} engine_ffmpeg_failure;
// Copies up to `max` of them into `out`, in the order of the names; returns
// how many there are (0 while the libraries load fine). Loads them first when
// nothing has yet. Any thread.
int engine_ffmpeg_failures(engine_ffmpeg_failure* out, int max);

#ifdef __cplusplus
}
#endif
