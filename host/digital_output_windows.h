// The host's digital output on Windows: the system's DirectSound, with its cooperative level set
// on a hidden window of the host's own and a primary buffer with 3D control. The sinks, renderers
// and virtual time of the Linux output do not exist here; asking for them fails with a clear error.
// While preference 38 is nonzero the output is open but not on DirectSound.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "host/clock.h"
#include "host/errors.h"
#include "host/preferences.h"
#include "host/zau.h"
#include "platform/dsound_api.h"

namespace zau {

class DigitalOutput {
public:
    DigitalOutput(Preferences& preferences, Clock& clock, ErrorText& errors);

    bool open(const ZauDigitalConfig& config);
    // Refused, with the error text set, while anyone but the host holds a reference to the
    // device or its primary buffer (an active provider holds the listener it got from the
    // primary buffer): they would be left pointing at released objects. At shutdown, after every
    // module is gone, `even_if_held` closes all the same.
    bool close(bool even_if_held = false);

    // The device goes; the window stays. Refused as close() is, while others hold its objects.
    bool release();
    // Opens the device again under the current preferences; nothing to do if it is already open
    // the way they ask.
    bool reacquire();

    // The device's objects without new references, or nulls when not on DirectSound.
    void direct_sound_info(IDirectSound** ds, IDirectSoundBuffer** primary) const;

    // The system's DirectSound reports no failure or warning of its own to the host (a lost
    // device reaches the module as DSERR_BUFFERLOST): "" both.
    const char* failure() const { return ""; }
    const char* warnings() const { return ""; }
    // The primary buffer plays at the rate asked; 0 when not open.
    uint32_t rate() const {
        std::lock_guard guard(mutex_);
        return open_ ? rate_ : 0;
    }
    // The host queues nothing of its own ahead of the system's DirectSound: nothing to play out.
    void finish() {}

    // The system's device keeps its own time.
    void follow_clock(uint64_t /*now_us*/) {}

private:
    struct Release {
        void operator()(IUnknown* object) const { object->Release(); }
    };
    struct WindowDestroyer {
        void operator()(HWND window) const;
    };
    using Window = std::unique_ptr<std::remove_pointer_t<HWND>, WindowDestroyer>;

    bool check(const ZauDigitalConfig& config);
    // References to the device, the primary buffer and its listener beyond the host's own; the
    // system's DirectSound shows nothing else.
    int held_by_others_locked() const;
    bool refuse_while_held_locked(const char* operation);
    bool acquire_locked();
    void drop_device_locked();
    bool wants_directsound() const;

    Preferences& preferences_;
    ErrorText& errors_;

    mutable std::mutex mutex_;  // guards everything below
    bool open_ = false;
    uint32_t rate_ = 44100;
    uint32_t speaker_config_ = DSSPEAKER_STEREO;
    Window window_;
    std::unique_ptr<IDirectSound, Release> ds_;
    std::unique_ptr<IDirectSoundBuffer, Release> primary_;  // released before ds_
    // Held only to see whether anyone else holds it: the listener object an active provider
    // takes from the primary buffer. Released first.
    std::unique_ptr<IDirectSound3DListener, Release> listener_;
};

}  // namespace zau
