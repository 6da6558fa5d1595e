// Client API of the zau32 host library, in C99 (and C++): start the host, open its digital
// output, load provider modules and find their interface entries. The module-facing DUV_/VOK_
// operations are in platform/host_api.h; what only tests use is in host/zau_testing.h.
//
// Threads: each call says from where it may be made. "Any thread" includes a timer routine and an
// end-of-sample callback, which run on the host's timer thread (real time) or inside zau_advance
// (virtual time). A frames callback (ZAU_SINK_FRAMES) runs while its thread renders the output:
// from there every call on the output, zau_advance, zau_unload_provider_module and zau_shutdown
// are refused, with the error text saying so.
#pragma once

#include <stdint.h>

#include "platform/zau_c_types.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    ZAU_CLOCK_REAL = 0,    // timers run on their own thread
    ZAU_CLOCK_VIRTUAL = 1  // nothing runs until zau_advance
};

// Virtual time exists only on Linux; on Windows zau_startup refuses it. Start from
// zau_startup_defaults(): a zeroed record asks for real time.
typedef struct ZauStartup {
    int32_t clock;      // ZAU_CLOCK_VIRTUAL by default
    uint32_t ms_start;  // first value of VOK_ms_count; near 2^32 to test the wrap
} ZauStartup;

static inline ZauStartup zau_startup_defaults(void) {
    ZauStartup startup = {ZAU_CLOCK_VIRTUAL, 0};
    return startup;
}

// Starts the host; a null `startup` takes the defaults. 1 on success; 0 with zau_last_error() set.
// Any thread; refused while started, so always inside a timer routine or callback.
ZAU_HOST_API int32_t zau_startup(const ZauStartup* startup);
// Unloads every module, closes the output and forgets every setting. Any thread but the inside
// of a timer routine or callback, where it is refused (error text says so); elsewhere it waits
// for a routine running on another thread to return.
ZAU_HOST_API void zau_shutdown(void);

// The last error text set by the host or by a module through VOK_set_error, on whichever
// thread; "" when none. Any thread, also inside a routine or callback; the text is the calling
// thread's own copy, valid until its next call.
ZAU_HOST_API const char* zau_last_error(void);

enum {
    ZAU_RENDER_NULL = 0,    // cursors move, nothing is heard
    ZAU_RENDER_OPENAL = 1,  // OpenAL Soft places the sound
    ZAU_RENDER_SYSTEM = 2   // Windows only: the system's DirectSound
};

enum {
    ZAU_SINK_NULL = 0,
    ZAU_SINK_WAV = 1,     // path
    ZAU_SINK_MEMORY = 2,  // read back with zau_memory_output
    ZAU_SINK_DEVICE = 3,  // the machine's sound system (real time)
    ZAU_SINK_FRAMES = 4   // handed to `frames` period by period
};

// Each rendered period as interleaved float frames, `channels` to a frame, on the thread that
// advances the output. The frames are only valid during the call.
typedef void (*ZauFramesCallback)(void* user, const float* frames, uint32_t frame_count,
                                  uint32_t channels, uint32_t rate);

// Start from zau_digital_config_defaults(): a zeroed record asks for a rate of 0.
typedef struct ZauDigitalConfig {
    uint32_t rate;             // 44100 by default
    uint32_t speaker_config;   // DSSPEAKER_STEREO (4) by default
    int32_t renderer;          // ZAU_RENDER_NULL by default
    int32_t sink;              // ZAU_SINK_NULL by default
    const char* path;          // ZAU_SINK_WAV
    int32_t wav_float;         // 32-bit float WAV instead of 16-bit
    uint32_t hw3d_buffers;     // 64 by default
    const char* resampler;     // OpenAL Soft resampler name; null: the default
    ZauFramesCallback frames;  // ZAU_SINK_FRAMES
    void* frames_user;
    const char* device;  // ZAU_SINK_DEVICE: a playback device by name; null: default
    const char* hrtf;    // headphones: an HRTF data set by name; null: the default
} ZauDigitalConfig;

static inline ZauDigitalConfig zau_digital_config_defaults(void) {
    ZauDigitalConfig config = {44100, 4, ZAU_RENDER_NULL, ZAU_SINK_NULL, 0, 0, 64, 0, 0, 0, 0, 0};
    return config;
}

// Opens the digital output under the current preferences (preference 38 nonzero: not on
// DirectSound). 1 on success; 0 with zau_last_error() set. On Windows the output is the system's
// DirectSound: renderer ZAU_RENDER_SYSTEM, sink ZAU_SINK_DEVICE, real time; the other renderers
// and sinks, the resampler, the device by name, the HRTF and the hardware 3D buffer count exist
// only on Linux.
// Any thread, also inside a timer routine or end-of-sample callback; refused from a frames
// callback.
ZAU_HOST_API int32_t zau_open_digital(const ZauDigitalConfig* config);
// Refused, with zau_last_error() set, while a provider holds objects of the output (deactivate it
// first). Any thread, also inside a timer routine or end-of-sample callback (after the provider's
// deactivation there); refused from a frames callback.
ZAU_HOST_API void zau_close_digital(void);

// Why the output stopped for good (the sound system went away or froze, in real time); "" while
// it plays or when it is not open. The text stays until the next call.
// Any thread, also inside a timer routine or end-of-sample callback; "" from a frames callback.
ZAU_HOST_API const char* zau_output_failure(void);
// What the output quietly did other than asked (headphones without HRTF at this rate, a layout a
// playback device cannot be asked for), one line each; "" when nothing. Kept until the next call.
// Any thread, also inside a timer routine or end-of-sample callback; "" from a frames callback.
ZAU_HOST_API const char* zau_output_warnings(void);
// The frames per second the output runs at: the rate asked, or a playback device's own where it
// took its sound system's; 0 when the output is not open.
// Any thread, also inside a timer routine or end-of-sample callback; 0 from a frames callback.
ZAU_HOST_API uint32_t zau_output_rate(void);
// Real time: lets the sound device play out what it was given, fading out its last milliseconds,
// and returns once that has been heard (at most about a second). Nothing in virtual time.
// Any thread; inside a timer routine or callback it holds up every timer for that second;
// nothing from a frames callback.
ZAU_HOST_API void zau_finish_digital(void);

// Virtual time: runs every due timer routine in time order, moving the clock and the DirectSound
// device along with them, until `ms` have passed. Refused, with zau_last_error() set, in real time.
// Any thread, one advance at a time; refused inside a timer routine or any callback.
ZAU_HOST_API void zau_advance(uint32_t ms);
// The same in microseconds, for a client whose events fall between two milliseconds: the device
// renders every frame that has ended by then.
// Any thread, one advance at a time; refused inside a timer routine or any callback.
ZAU_HOST_API void zau_advance_us(uint64_t us);

// The memory sink's interleaved float frames so far; returns the frame count (0, *samples null and
// *channels 0 without a memory sink). The frames stay where they are until the output renders
// again (the next zau_advance) or closes; in real time the host's thread renders at any moment.
// Any thread, also inside a timer routine or end-of-sample callback; 0 from a frames callback.
ZAU_HOST_API uint32_t zau_memory_output(const float** samples, int32_t* channels);

// Loads a provider module: DUV_Main(handle, 1). Returns a module id, or 0 with zau_last_error().
// Any thread, also inside a timer routine or callback.
ZAU_HOST_API int32_t zau_load_provider_module(const char* path);
// DUV_Main(handle, 0), then unloads the file.
// Any thread but the inside of a timer routine or callback (an end-of-sample callback runs in
// one), where it is refused (error text says so): the module's code would go under its routine.
ZAU_HOST_API void zau_unload_provider_module(int32_t module);

// Provider handles that have at least one interface registered; returns how many there are.
// Any thread, also inside a timer routine or callback.
ZAU_HOST_API int32_t zau_providers(HPROVIDER* out, int32_t capacity);

// A registered entry by interface name and entry name (for functions, the value is the address);
// null when there is none. The name of an attribute and of a preference may coincide: `kind`
// chooses (kEntryFunction, kEntryAttribute, kEntryPreference; -1: the first of any kind).
// Any thread, also inside a timer routine or callback; the row is valid until the interface is
// withdrawn.
ZAU_HOST_API const InterfaceEntry* zau_find_interface(HPROVIDER provider,
                                                      const char* interface_name,
                                                      const char* entry_name, int32_t kind);

// Row `index` (from 0, in registration order) of a registered interface; null past its end. For
// listing a provider's attributes and preferences. Valid until the interface is withdrawn.
// Any thread, also inside a timer routine or callback.
ZAU_HOST_API const InterfaceEntry* zau_interface_entry(HPROVIDER provider,
                                                       const char* interface_name, int32_t index);

#ifdef __cplusplus
}  // extern "C"
#endif
