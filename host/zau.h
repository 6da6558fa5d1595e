// Client API of the zau32 host library: start the host, open its digital output, load provider
// modules and find their interface entries. The module-facing DUV_/VOK_ operations are in
// platform/host_api.h.
#pragma once

#include <cstdint>

#include "platform/host_api.h"
#include "platform/zau_types.h"

extern "C" {

inline constexpr int32_t ZAU_CLOCK_REAL = 0;     // timers run on their own thread
inline constexpr int32_t ZAU_CLOCK_VIRTUAL = 1;  // nothing runs until zau_advance

// Virtual time exists only on Linux; on Windows zau_startup refuses it.
struct ZauStartup {
    int32_t clock = ZAU_CLOCK_VIRTUAL;
    uint32_t ms_start = 0;  // first value of VOK_ms_count; near 2^32 to test the wrap
};

// 1 on success; 0 with zau_last_error() set.
ZAU_HOST_API int32_t zau_startup(const ZauStartup* startup);
ZAU_HOST_API void zau_shutdown(void);

// The last error text set by the host or by a module through VOK_set_error; "" when none.
ZAU_HOST_API const char* zau_last_error(void);

inline constexpr int32_t ZAU_RENDER_NULL = 0;    // cursors move, nothing is heard
inline constexpr int32_t ZAU_RENDER_OPENAL = 1;  // OpenAL Soft places the sound
inline constexpr int32_t ZAU_RENDER_SYSTEM = 2;  // Windows only: the system's DirectSound

inline constexpr int32_t ZAU_SINK_NULL = 0;
inline constexpr int32_t ZAU_SINK_WAV = 1;     // path
inline constexpr int32_t ZAU_SINK_MEMORY = 2;  // read back with zau_memory_output
inline constexpr int32_t ZAU_SINK_DEVICE = 3;  // the machine's sound system (real time)
inline constexpr int32_t ZAU_SINK_FRAMES = 4;  // handed to `frames` period by period

// Each rendered period as interleaved float frames, `channels` to a frame, on the thread that
// advances the output. The frames are only valid during the call.
typedef void (*ZauFramesCallback)(void* user, const float* frames, uint32_t frame_count,
                                  uint32_t channels, uint32_t rate);

struct ZauDigitalConfig {
    uint32_t rate = 44100;
    uint32_t speaker_config = 4;  // DSSPEAKER_STEREO
    int32_t renderer = ZAU_RENDER_NULL;
    int32_t sink = ZAU_SINK_NULL;
    const char* path = nullptr;  // ZAU_SINK_WAV
    int32_t wav_float = 0;       // 32-bit float WAV instead of 16-bit
    uint32_t hw3d_buffers = 64;
    const char* resampler = nullptr;     // OpenAL Soft resampler name; null: the default
    ZauFramesCallback frames = nullptr;  // ZAU_SINK_FRAMES
    void* frames_user = nullptr;
    const char* device = nullptr;  // ZAU_SINK_DEVICE: a playback device by name; null: default
    const char* hrtf = nullptr;    // headphones: an HRTF data set by name; null: the default
};

// Opens the digital output under the current preferences (preference 38 nonzero: not on
// DirectSound). 1 on success; 0 with zau_last_error() set. On Windows the output is the system's
// DirectSound: renderer ZAU_RENDER_SYSTEM, sink ZAU_SINK_DEVICE, real time; the other renderers
// and sinks, the resampler, the device by name, the HRTF and the hardware 3D buffer count exist
// only on Linux.
ZAU_HOST_API int32_t zau_open_digital(const ZauDigitalConfig* config);
ZAU_HOST_API void zau_close_digital(void);

// Why the output stopped for good (the sound system went away or froze, in real time); "" while
// it plays or when it is not open. The text stays until the next call.
ZAU_HOST_API const char* zau_output_failure(void);
// What the output quietly did other than asked (headphones without HRTF at this rate, a layout a
// playback device cannot be asked for), one line each; "" when nothing. Kept until the next call.
ZAU_HOST_API const char* zau_output_warnings(void);
// The frames per second the output runs at: the rate asked, or a playback device's own where it
// took its sound system's; 0 when the output is not open.
ZAU_HOST_API uint32_t zau_output_rate(void);
// Real time: lets the sound device play out what it was given, fading out its last milliseconds,
// and returns once that has been heard (at most about a second). Nothing in virtual time.
ZAU_HOST_API void zau_finish_digital(void);

// Virtual time: runs every due timer routine in time order, moving the clock and the DirectSound
// device along with them, until `ms` have passed. Refused, with zau_last_error() set, in real time
// and from inside a timer routine.
ZAU_HOST_API void zau_advance(uint32_t ms);
// The same in microseconds, for a client whose events fall between two milliseconds: the device
// renders every frame that has ended by then.
ZAU_HOST_API void zau_advance_us(uint64_t us);

// The memory sink's interleaved float frames so far; returns the frame count (0, *samples null and
// *channels 0 without a memory sink). The frames stay where they are until the output renders
// again (the next zau_advance) or closes; in real time the host's thread renders at any moment.
ZAU_HOST_API uint32_t zau_memory_output(const float** samples, int32_t* channels);

// Loads a provider module: DUV_Main(handle, 1). Returns a module id, or 0 with zau_last_error().
ZAU_HOST_API int32_t zau_load_provider_module(const char* path);
// DUV_Main(handle, 0), then unloads the file.
ZAU_HOST_API void zau_unload_provider_module(int32_t module);

// Provider handles that have at least one interface registered; returns how many there are.
ZAU_HOST_API int32_t zau_providers(HPROVIDER* out, int32_t capacity);

// A registered entry by interface name and entry name (for functions, the value is the address);
// null when there is none. The name of an attribute and of a preference may coincide: `kind`
// chooses (-1: the first of any kind).
ZAU_HOST_API const InterfaceEntry* zau_find_interface(HPROVIDER provider,
                                                      const char* interface_name,
                                                      const char* entry_name, int32_t kind);

// Row `index` (from 0, in registration order) of a registered interface; null past its end. For
// listing a provider's attributes and preferences. Valid until the interface is withdrawn.
ZAU_HOST_API const InterfaceEntry* zau_interface_entry(HPROVIDER provider,
                                                       const char* interface_name, int32_t index);

// Tests: the nth next VOK_mem_alloc_lock fails (0: none fails); blocks not yet freed.
ZAU_HOST_API void zau_mem_fail_nth(uint32_t nth);
ZAU_HOST_API int32_t zau_mem_live_blocks(void);
// Tests: timers registered and not yet released.
ZAU_HOST_API int32_t zau_timer_count(void);

}  // extern "C"

namespace dsound {
class Device;
}

// The software DirectSound behind the open output, for fault injection and audits; null while the
// output is closed or not on DirectSound. On Windows there is none: null with the error text set.
ZAU_HOST_API dsound::Device* zau_dsound_device();
