// The host's digital output: the software DirectSound device and what it renders to. The sink is
// the host's, not the device's, so a file render carries on across a release and reacquire (which
// a provider does when it activates). While preference 38 is nonzero the output is open but not
// on DirectSound: there is no device.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "dsound/device.h"
#include "dsound/openal/sink.h"
#include "host/clock.h"
#include "host/errors.h"
#include "host/preferences.h"
#include "host/zau.h"

namespace zau {

class DigitalOutput {
public:
    DigitalOutput(Preferences& preferences, Clock& clock, ErrorText& errors);

    bool open(const ZauDigitalConfig& config);
    // Refused, with the error text set, while anyone but the host holds an object of the device
    // (an active provider holds its listener and buffers): they would be left pointing at freed
    // objects. At shutdown, after every module is gone, `even_if_held` closes all the same.
    bool close(bool even_if_held = false);

    // The device goes; the sink stays. Refused as close() is, while others hold its objects.
    bool release();
    // Opens the device again under the current preferences; nothing to do if it is already open
    // the way they ask.
    bool reacquire();

    // The device's objects without new references, or nulls when not on DirectSound. Either
    // pointer may be null.
    void direct_sound_info(IDirectSound** ds, IDirectSoundBuffer** primary) const;
    dsound::Device* device() const;
    uint32_t memory_output(const float** samples, int32_t* channels) const;

    // The device's output failure and warnings (one per line), as texts kept until the next call;
    // "" without a device.
    const char* failure();
    const char* warnings();
    // The frames per second the output runs at: the device's where it took another (a playback
    // device takes its sound system's); 0 when not open.
    uint32_t rate() const;
    // Real time: the device plays out what it holds and fades; returns once heard.
    void finish();

    // Moves the device to the host's time; the timers call this whenever the clock moves. The
    // device moves in whole milliseconds counted from when it was made: at an instant between
    // two milliseconds it stands at the earlier one.
    void follow_clock(uint64_t now_us);

private:
    struct Settings {
        uint32_t rate = 44100;
        uint32_t speaker_config = DSSPEAKER_STEREO;
        int32_t renderer = ZAU_RENDER_NULL;
        int32_t sink = ZAU_SINK_NULL;
        std::string path;
        bool wav_float = false;
        uint32_t hw3d_buffers = 64;
        std::string resampler;
        ZauFramesCallback frames = nullptr;
        void* frames_user = nullptr;
        std::string device;
        std::string hrtf;
    };

    bool check(const ZauDigitalConfig& config);
    // How many objects of the device others hold: interfaces beyond the device and primary
    // buffer, and references to those two beyond the host's own.
    int held_by_others_locked() const;
    bool refuse_while_held_locked(const char* operation);
    bool acquire_locked();
    bool wants_directsound() const;

    Preferences& preferences_;
    Clock& clock_;
    ErrorText& errors_;

    mutable std::mutex mutex_;  // guards everything below; held while the device advances
    bool open_ = false;
    Settings settings_;
    std::unique_ptr<dsound::Sink> sink_;
    dsound::MemorySink* memory_sink_ = nullptr;  // sink_ when it is one
    std::unique_ptr<dsound::Device> device_;
    uint64_t device_origin_us_ = 0;  // host time when the device was made
    uint64_t device_us_ = 0;         // how far the device has been advanced since
    std::string failure_text_;       // what failure() last returned
    std::string warnings_text_;      // what warnings() last returned
};

}  // namespace zau
