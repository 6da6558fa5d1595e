/*
 * Puts one mutex and one set of rules in front of the backend that does the sound work. An
 * operation first turns away a thread that is rendering, then takes mutex_, then asks the backend.
 * Being open and having a device are separate states: release() drops the device and reacquire()
 * brings it back without touching open_. The timers drive follow_clock(), which marks its thread
 * as rendering while the backend runs.
 */
#include "host/digital_output.h"

#include "host/trace.h"
#include "platform/zau_types.h"

namespace zau {

namespace {

constexpr const char* kOpen = "zau_open_digital: ";

// Set while this thread renders the output, which is when a frames sink calls its client: a call
// on the output from there would wait for the lock its own thread holds.
thread_local bool rendering_here = false;

}  // namespace

bool DigitalOutput::rendering_on_this_thread() {
    return rendering_here;
}

// Has to come before mutex_ is taken: std::mutex is not recursive, so a check made after the lock
// would never be reached on the rendering thread.
bool DigitalOutput::refuse_while_rendering(const char* operation) const {
    if (!rendering_here) return false;
    errors_.set(std::string(operation) + ": not allowed from inside a frames callback");
    return true;
}

DigitalOutput::DigitalOutput(Preferences& preferences, Clock& clock, ErrorText& errors)
    : preferences_(preferences), errors_(errors), backend_(make_output_backend(clock)) {}

bool DigitalOutput::check(const ZauDigitalConfig& config) {
    auto fail = [&](const std::string& why) {
        errors_.set(kOpen + why);
        return false;
    };
    // Both ends are allowed: 100 and 200000 pass, 99 and 200001 do not.
    if (config.rate < DSBFREQUENCY_MIN || config.rate > DSBFREQUENCY_MAX) {
        return fail("rate " + std::to_string(config.rate) + " is outside 100..200000 Hz");
    }
    if (DSSPEAKER_CONFIG(config.speaker_config) > DSSPEAKER_7POINT1) {
        return fail("unknown speaker configuration " + std::to_string(config.speaker_config));
    }
    std::string why;
    if (!backend_->check(config, &why)) return fail(why);
    return true;
}

bool DigitalOutput::open(const ZauDigitalConfig& config) {
    if (refuse_while_rendering("zau_open_digital")) return false;
    std::lock_guard guard(mutex_);
    if (open_) {
        errors_.set(std::string(kOpen) + "the output is already open");
        return false;
    }
    if (!check(config)) return false;
    std::string error;
    if (!backend_->open(config, &error)) {
        errors_.set(error);
        return false;
    }
    // The backend is open by now, so a device that cannot be had means closing it again; open_ is
    // still false and a later open can start over.
    if (!acquire_locked()) {
        backend_->close();
        return false;
    }
    open_ = true;
    trace("digital output open: %u Hz, speakers %u, renderer %d, sink %d", config.rate,
          config.speaker_config, config.renderer, config.sink);
    return true;
}

bool DigitalOutput::wants_directsound() const {
    return preferences_.get(kPrefUseWaveOut).value_or(0) == 0;
}

// The caller holds mutex_. The old device goes first in either case, so that turning the
// preference on and reacquiring leaves none behind. Having no device is then a success, not a
// failure.
bool DigitalOutput::acquire_locked() {
    backend_->drop_device();
    if (!wants_directsound()) {
        trace("digital output not on DirectSound (preference %u set)", kPrefUseWaveOut);
        return true;
    }
    std::string error;
    if (!backend_->acquire(&error)) {
        errors_.set(error);
        return false;
    }
    trace("DirectSound device open");
    return true;
}

bool DigitalOutput::refuse_while_held_locked(const char* operation) {
    const int held = backend_->held_by_others();
    if (held == 0) return false;
    errors_.set(std::string(operation) + ": " + backend_->held_text(held) +
                " are still held; deactivate the providers first");
    return true;
}

bool DigitalOutput::close(bool even_if_held) {
    if (refuse_while_rendering("zau_close_digital")) return false;
    std::lock_guard guard(mutex_);
    if (!even_if_held && refuse_while_held_locked("zau_close_digital")) return false;
    backend_->close();
    open_ = false;
    return true;
}

bool DigitalOutput::release() {
    if (refuse_while_rendering("VOK_digital_handle_release")) return false;
    std::lock_guard guard(mutex_);
    if (!open_) {
        errors_.set("VOK_digital_handle_release: the digital output is not open");
        return false;
    }
    if (refuse_while_held_locked("VOK_digital_handle_release")) return false;
    backend_->drop_device();
    trace("digital output released");
    return true;
}

bool DigitalOutput::reacquire() {
    if (refuse_while_rendering("VOK_digital_handle_reacquire")) return false;
    std::lock_guard guard(mutex_);
    if (!open_) {
        errors_.set("VOK_digital_handle_reacquire: the digital output is not open");
        return false;
    }
    // Nothing to do when a device is present and wanted, or absent and unwanted. The other two
    // pairings go to acquire_locked(), which drops the device or opens one.
    if (backend_->has_device() == wants_directsound()) return true;
    trace("digital output reacquired");
    return acquire_locked();
}

void DigitalOutput::direct_sound_info(IDirectSound** ds, IDirectSoundBuffer** primary) const {
    if (refuse_while_rendering("VOK_get_DirectSound_info")) {
        if (ds != nullptr) *ds = nullptr;
        if (primary != nullptr) *primary = nullptr;
        return;
    }
    std::lock_guard guard(mutex_);
    if (ds != nullptr) *ds = backend_->direct_sound();
    if (primary != nullptr) *primary = backend_->primary_buffer();
}

dsound::Device* DigitalOutput::device() const {
    if (refuse_while_rendering("zau_dsound_device")) return nullptr;
    std::lock_guard guard(mutex_);
    return backend_->software_device();
}

uint32_t DigitalOutput::memory_output(const float** samples, int32_t* channels) const {
    if (refuse_while_rendering("zau_memory_output")) {
        if (samples != nullptr) *samples = nullptr;
        if (channels != nullptr) *channels = 0;
        return 0;
    }
    std::lock_guard guard(mutex_);
    return backend_->memory_output(samples, channels);
}

const char* DigitalOutput::failure() {
    if (refuse_while_rendering("zau_output_failure")) return "";
    std::lock_guard guard(mutex_);
    failure_text_ = backend_->failure();
    return failure_text_.c_str();
}

const char* DigitalOutput::warnings() {
    if (refuse_while_rendering("zau_output_warnings")) return "";
    std::lock_guard guard(mutex_);
    warnings_text_ = backend_->warnings();
    return warnings_text_.c_str();
}

uint32_t DigitalOutput::rate() const {
    if (refuse_while_rendering("zau_output_rate")) return 0;
    std::lock_guard guard(mutex_);
    // Goes by open_, not by the device: after release() the backend is still asked.
    return open_ ? backend_->rate() : 0;
}

void DigitalOutput::finish() {
    if (refuse_while_rendering("zau_finish_digital")) return;
    std::lock_guard guard(mutex_);
    // mutex_ is held until the backend returns, so other threads' calls on the output wait as
    // long.
    backend_->finish();
}

bool DigitalOutput::follow_clock(uint64_t now_us) {
    // A step asked for from inside a step is skipped without error text; true keeps the clock
    // stepping the output.
    if (rendering_here) return true;
    std::lock_guard guard(mutex_);
    rendering_here = true;
    // Clears the flag on an exception too, which Host::startup's timer callback catches; left set,
    // it would have this thread refused from then on. done is destroyed before guard, so the flag
    // falls while the lock is still held.
    struct Done {
        ~Done() { rendering_here = false; }
    } done;
    return backend_->follow_clock(now_us);
}

}  // namespace zau
