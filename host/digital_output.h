// The host's digital output: the rules of opening, closing, releasing and reacquiring it, over
// the DirectSound of this build (host/output_backend.h). What outlives a release (a file render's
// sink, the window) is kept across a release and reacquire, which a provider does when it
// activates. While preference 38 is nonzero the output is open but not on DirectSound: there is
// no device.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "host/clock.h"
#include "host/errors.h"
#include "host/output_backend.h"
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

    // The device goes; the sink or window stays. Refused as close() is, while others hold its
    // objects.
    bool release();
    // Opens the device again under the current preferences; nothing to do if it is already open
    // the way they ask.
    bool reacquire();

    // The device's objects without new references, or nulls when not on DirectSound. Either
    // pointer may be null.
    void direct_sound_info(IDirectSound** ds, IDirectSoundBuffer** primary) const;
    // The software DirectSound; null when not on it (always on Windows).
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

    // Moves the device to the host's time; the timers call this whenever the clock moves.
    // False when the output plays on its own clock and needs no step (see OutputBackend).
    bool follow_clock(uint64_t now_us);

    // True inside a frames callback: while this thread renders the output under its lock, every
    // call above is refused with the error text set (nulls, "" or 0 for the answers).
    static bool rendering_on_this_thread();

private:
    bool refuse_while_rendering(const char* operation) const;
    bool check(const ZauDigitalConfig& config);
    bool refuse_while_held_locked(const char* operation);
    bool acquire_locked();
    bool wants_directsound() const;

    Preferences& preferences_;
    ErrorText& errors_;

    mutable std::mutex mutex_;  // guards everything below; held while the device advances
    std::unique_ptr<OutputBackend> backend_;
    bool open_ = false;
    std::string failure_text_;   // what failure() last returned
    std::string warnings_text_;  // what warnings() last returned
};

}  // namespace zau
