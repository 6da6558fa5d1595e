// One OpenAL Soft device and context: a loopback device rendered on demand (virtual time) or a
// playback device on the machine's sound system (real time), in the layout a speaker
// configuration asks for.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dsound_api.h"

namespace dsound {

struct OutputLayout {
    ALCenum channels = ALC_STEREO_SOFT;
    uint32_t channel_count = 2;
    bool hrtf = false;
};

// DSSPEAKER_* (the low byte; the geometry byte is ignored) to the OpenAL output.
OutputLayout layout_for_speakers(DWORD speaker_config);

// Extension entries looked up once per device.
struct AlFunctions {
    LPALCLOOPBACKOPENDEVICESOFT loopback_open = nullptr;
    LPALCISRENDERFORMATSUPPORTEDSOFT format_supported = nullptr;
    LPALCRENDERSAMPLESSOFT render = nullptr;
    LPALCRESETDEVICESOFT reset = nullptr;
    PFNALCSETTHREADCONTEXTPROC set_thread_context = nullptr;
    PFNALCGETTHREADCONTEXTPROC get_thread_context = nullptr;
    LPALGETSTRINGISOFT get_stringi = nullptr;
    LPALDEFERUPDATESSOFT defer_updates = nullptr;
    LPALPROCESSUPDATESSOFT process_updates = nullptr;
    LPALCGETINTEGER64VSOFT get_integer64 = nullptr;  // null without ALC_SOFT_device_clock
};

// When HRTF is used: as the speaker configuration says (headphones: on, else off), always,
// never, or on for headphones and else as OpenAL Soft decides (headphones the sound system
// reports, an alsoft.conf's hrtf key).
enum class HrtfUse : uint8_t { speakers, on, off, automatic };

// Which device and HRTF data set; empty: OpenAL Soft's default.
struct OutputChoice {
    std::string device;  // real time: a playback device by its ALC_ALL_DEVICES_SPECIFIER name
    std::string hrtf;    // headphones: a data set by its ALC_HRTF_SPECIFIER_SOFT name
    HrtfUse hrtf_use = HrtfUse::speakers;
};

class AlOutput {
public:
    // Null with `error` set when the device or a required extension is missing.
    static std::unique_ptr<AlOutput> open(bool real_time, uint32_t rate, DWORD speaker_config,
                                          const OutputChoice& choice, std::string* error);
    ~AlOutput();
    AlOutput(const AlOutput&) = delete;
    AlOutput& operator=(const AlOutput&) = delete;

    // Reopens the output with a new rate or layout; sources and buffers survive.
    bool reset(uint32_t rate, DWORD speaker_config, std::string* error);

    // Loopback only: `frames` interleaved float frames of the current layout.
    void render(float* out, uint32_t frames);

    bool real_time() const { return real_time_; }
    uint32_t rate() const { return rate_; }
    // The rate the device runs at: a playback device may take the sound system's own.
    uint32_t device_rate() const;
    uint32_t channel_count() const { return layout_.channel_count; }
    // Whether headphones were asked for at the last open or reset, and whether HRTF is on.
    bool hrtf_asked() const { return layout_.hrtf; }
    bool hrtf_active() const;

    // Real time: whether the sound system still has the device, and its clock and latency in
    // nanoseconds (none without ALC_SOFT_device_clock).
    bool connected() const;
    std::optional<int64_t> clock_ns() const;
    std::optional<int64_t> latency_ns() const;
    // Milliseconds OpenAL Soft mixes at a time, rounded up, and the same in seconds exactly.
    uint32_t update_ms() const;
    double update_seconds() const { return update_s_; }
    // The device stopped for good and a close could block on it: it is left open.
    void abandon() { abandoned_ = true; }
    ALCcontext* context() const { return context_; }
    const AlFunctions& functions() const { return fn_; }

    // The index of a resampler by OpenAL Soft's name, -1 if there is none such; `names` gets
    // every name offered.
    ALint find_resampler(const std::string& name, std::vector<std::string>* names) const;

private:
    AlOutput() = default;
    std::vector<ALCint> attributes(uint32_t rate, const OutputLayout& layout) const;
    OutputLayout layout_for(DWORD speaker_config) const;
    void read_update();

    bool real_time_ = false;
    bool abandoned_ = false;
    ALCint hrtf_id_ = -1;  // the chosen data set; -1: the default
    HrtfUse hrtf_use_ = HrtfUse::speakers;
    uint32_t rate_ = 0;
    double update_s_ = 0.05;
    OutputLayout layout_;
    ALCdevice* device_ = nullptr;
    ALCcontext* context_ = nullptr;
    AlFunctions fn_;
};

// The HRTF data sets OpenAL Soft offers on `device`, by index (ALC_HRTF_ID_SOFT).
std::vector<std::string> hrtf_names(ALCdevice* device);

// Makes a context current on this thread for the scope, restoring the previous one after.
class CurrentContext {
public:
    explicit CurrentContext(const AlOutput& output);
    ~CurrentContext();
    CurrentContext(const CurrentContext&) = delete;
    CurrentContext& operator=(const CurrentContext&) = delete;

private:
    const AlFunctions& fn_;
    ALCcontext* previous_;
};

}  // namespace dsound
