/*
 * Checks a configuration, makes the sink it names and builds a DirectSound device whose renderer
 * writes to that sink. open keeps the settings, so release can drop the device and reacquire can
 * build it again over the same sink. One mutex covers the public calls, and helpers ending in
 * _locked expect it to be held. Open without a device is a normal state, so users of device_ test
 * it first. The renderer holds a plain pointer to the sink, so the device has to go before the
 * sink does.
 */
#include "host/digital_output.h"

#include "dsound/openal/openal_renderer.h"
#include "host/trace.h"
#include "platform/zau_types.h"

namespace zau {

namespace {

constexpr const char* kOpen = "zau_open_digital: ";

}  // namespace

DigitalOutput::DigitalOutput(Preferences& preferences, Clock& clock, ErrorText& errors)
    : preferences_(preferences), clock_(clock), errors_(errors) {}

// The first rule broken sets the error text. open calls this before it stores anything, so a
// refused configuration changes no state.
bool DigitalOutput::check(const ZauDigitalConfig& config) {
    auto fail = [&](const std::string& why) {
        errors_.set(kOpen + why);
        return false;
    };
    if (config.rate < DSBFREQUENCY_MIN || config.rate > DSBFREQUENCY_MAX) {
        return fail("rate " + std::to_string(config.rate) + " is outside 100..200000 Hz");
    }
    // Only the low byte names the speaker layout; DirectSound packs the stereo geometry into
    // higher bits. 0x00140004, stereo with an angle of 20 degrees, is tested as 4 and passes.
    if ((config.speaker_config & 0xFF) > DSSPEAKER_7POINT1) {
        return fail("unknown speaker configuration " + std::to_string(config.speaker_config));
    }
    if (config.renderer != ZAU_RENDER_NULL && config.renderer != ZAU_RENDER_OPENAL) {
        return fail("unknown renderer " + std::to_string(config.renderer));
    }
    if (config.sink < ZAU_SINK_NULL || config.sink > ZAU_SINK_FRAMES) {
        return fail("unknown sink " + std::to_string(config.sink));
    }
    if (config.renderer == ZAU_RENDER_NULL && config.sink != ZAU_SINK_NULL) {
        return fail("the null renderer produces no sound for a sink");
    }
    if (config.sink == ZAU_SINK_WAV && (config.path == nullptr || *config.path == '\0')) {
        return fail("a WAV sink needs a file name");
    }
    if (config.sink == ZAU_SINK_FRAMES && config.frames == nullptr) {
        return fail("a frames sink needs a callback");
    }
    // A sound device consumes frames at its own steady pace, while a virtual clock moves only when
    // told to.
    if (config.sink == ZAU_SINK_DEVICE && clock_.mode() != ClockMode::Real) {
        return fail("playback on the sound device needs the real-time clock");
    }
    return true;
}

bool DigitalOutput::open(const ZauDigitalConfig& config) {
    std::lock_guard guard(mutex_);
    if (open_) {
        errors_.set(std::string(kOpen) + "the output is already open");
        return false;
    }
    if (!check(config)) return false;
    // The strings are copied, with null becoming empty, so the caller's need not outlive this
    // call. frames_user stays the caller's pointer and must last as long as the callback can be
    // called.
    settings_ = Settings{config.rate,
                         config.speaker_config,
                         config.renderer,
                         config.sink,
                         config.path ? config.path : "",
                         config.wav_float != 0,
                         config.hw3d_buffers,
                         config.resampler ? config.resampler : "",
                         config.frames,
                         config.frames_user,
                         config.device ? config.device : "",
                         config.hrtf ? config.hrtf : ""};
    sink_.reset();
    memory_sink_ = nullptr;
    if (settings_.sink == ZAU_SINK_WAV) {
        std::string why;
        sink_ = dsound::make_wav_sink(settings_.path, settings_.wav_float, &why);
        if (!sink_) {
            errors_.set(std::string(kOpen) + "cannot write \"" + settings_.path + "\": " + why);
            return false;
        }
    } else if (settings_.sink == ZAU_SINK_MEMORY) {
        auto memory = std::make_unique<dsound::MemorySink>();
        // Taken before ownership moves to sink_. It is valid only while sink_ holds this object,
        // so wherever sink_ is reset this is cleared too.
        memory_sink_ = memory.get();
        sink_ = std::move(memory);
    } else if (settings_.sink == ZAU_SINK_FRAMES) {
        sink_ = dsound::make_callback_sink(settings_.frames, settings_.frames_user);
    } else if (settings_.sink == ZAU_SINK_NULL && settings_.renderer == ZAU_RENDER_OPENAL) {
        // A device sink gets no object here: sink_ stays null and the renderer is told to run in
        // real time instead.
        sink_ = std::make_unique<dsound::NullSink>();
    }
    // On failure the sink goes too and open_ stays false, so open can be tried again.
    if (!acquire_locked()) {
        sink_.reset();
        memory_sink_ = nullptr;
        return false;
    }
    open_ = true;
    trace("digital output open: %u Hz, speakers %u, renderer %d, sink %d", settings_.rate,
          settings_.speaker_config, settings_.renderer, settings_.sink);
    return true;
}

bool DigitalOutput::wants_directsound() const {
    // A preference without a value counts as 0, which means DirectSound.
    return preferences_.get(kPrefUseWaveOut).value_or(0) == 0;
}

bool DigitalOutput::acquire_locked() {
    device_.reset();
    if (!wants_directsound()) {
        trace("digital output not on DirectSound (preference %u set)", kPrefUseWaveOut);
        // Success with device_ null: the output counts as open but has no device.
        return true;
    }
    const dsound::Format primary{settings_.rate, 2, 16};
    dsound::DeviceConfig device_config;
    device_config.primary_format = primary;
    device_config.speaker_config = settings_.speaker_config;
    device_config.hw3d_buffers = settings_.hw3d_buffers;
    device_config.virtual_time = clock_.mode() == ClockMode::Virtual;
    if (settings_.renderer == ZAU_RENDER_OPENAL) {
        dsound::OpenALConfig openal;
        openal.real_time = settings_.sink == ZAU_SINK_DEVICE;
        openal.sink = sink_.get();
        openal.output = primary;
        openal.speaker_config = settings_.speaker_config;
        openal.resampler = settings_.resampler;
        openal.device = settings_.device;
        openal.hrtf = settings_.hrtf;
        std::string why;
        device_config.renderer = dsound::make_openal_renderer(openal, &why);
        if (!device_config.renderer) {
            errors_.set("cannot open the OpenAL output: " + (why.empty() ? "unknown" : why));
            return false;
        }
    } else {
        device_config.renderer = dsound::make_null_renderer();
    }
    device_ = dsound::Device::create(std::move(device_config));
    if (!device_) {
        errors_.set("cannot create the DirectSound device");
        return false;
    }
    // The device's time starts at 0 at this host time; follow_clock measures from here, so a
    // device made late does not run through the time before it.
    device_origin_us_ = clock_.now_us();
    device_us_ = 0;
    trace("DirectSound device open");
    return true;
}

int DigitalOutput::held_by_others_locked() const {
    if (!device_) return 0;
    int held = 0;
    for (const auto& object : device_->live_objects()) {
        const bool own = object.kind == "device" || object.kind == "primary";
        // The device and primary buffer count once each when they have more than the host's one
        // reference, and other objects count once whatever their references. A primary with 2
        // references and two other buffers give 3.
        held += own ? (object.references > 1 ? 1 : 0) : 1;
    }
    return held;
}

bool DigitalOutput::refuse_while_held_locked(const char* operation) {
    const int held = held_by_others_locked();
    if (held == 0) return false;
    errors_.set(std::string(operation) + ": " + std::to_string(held) +
                " DirectSound object(s) of the output are still held; deactivate the providers "
                "first");
    return true;
}

bool DigitalOutput::close(bool even_if_held) {
    std::lock_guard guard(mutex_);
    // Without a device nothing is held, so closing an output that is not open succeeds.
    if (!even_if_held && refuse_while_held_locked("zau_close_digital")) return false;
    // Device first: its renderer may still use the sink.
    device_.reset();
    sink_.reset();
    memory_sink_ = nullptr;
    open_ = false;
    return true;
}

bool DigitalOutput::release() {
    std::lock_guard guard(mutex_);
    if (!open_) {
        errors_.set("VOK_digital_handle_release: the digital output is not open");
        return false;
    }
    if (refuse_while_held_locked("VOK_digital_handle_release")) return false;
    // open_ and settings_ stay as they are, which is what lets reacquire rebuild the device. A
    // second release finds no device and succeeds.
    device_.reset();
    trace("digital output released");
    return true;
}

bool DigitalOutput::reacquire() {
    std::lock_guard guard(mutex_);
    if (!open_) {
        errors_.set("VOK_digital_handle_reacquire: the digital output is not open");
        return false;
    }
    // True when a device exists and is wanted, or neither. After a release with DirectSound still
    // wanted the two differ, and the device is built again.
    if ((device_ != nullptr) == wants_directsound()) return true;
    trace("digital output reacquired");
    return acquire_locked();
}

void DigitalOutput::direct_sound_info(IDirectSound** ds, IDirectSoundBuffer** primary) const {
    std::lock_guard guard(mutex_);
    if (ds != nullptr) *ds = device_ ? device_->direct_sound() : nullptr;
    if (primary != nullptr) *primary = device_ ? device_->primary_buffer() : nullptr;
}

const char* DigitalOutput::failure() {
    std::lock_guard guard(mutex_);
    failure_text_ = device_ ? device_->output_failure() : "";
    return failure_text_.c_str();
}

const char* DigitalOutput::warnings() {
    std::lock_guard guard(mutex_);
    warnings_text_.clear();
    if (device_) {
        for (const std::string& w : device_->output_warnings())
            warnings_text_ += w + "\n";
    }
    return warnings_text_.c_str();
}

uint32_t DigitalOutput::rate() const {
    std::lock_guard guard(mutex_);
    if (!open_) return 0;
    const uint32_t device_rate = device_ ? device_->output_rate() : 0;
    // A device that reports 0 has no rate of its own to give, so the configured one stands.
    return device_rate != 0 ? device_rate : settings_.rate;
}

void DigitalOutput::finish() {
    std::lock_guard guard(mutex_);
    // The mutex is held until the sound has played out, so other calls on the output wait that
    // long.
    if (device_) device_->finish_output();
}

dsound::Device* DigitalOutput::device() const {
    std::lock_guard guard(mutex_);
    return device_.get();
}

uint32_t DigitalOutput::memory_output(const float** samples, int32_t* channels) const {
    std::lock_guard guard(mutex_);
    // Zero channels counts as no output yet, which also keeps the division below from dividing by
    // zero.
    const bool have = memory_sink_ != nullptr && memory_sink_->channels() != 0;
    if (samples != nullptr) {
        *samples =
            have && !memory_sink_->samples().empty() ? memory_sink_->samples().data() : nullptr;
    }
    if (channels != nullptr) *channels = have ? static_cast<int32_t>(memory_sink_->channels()) : 0;
    if (!have) return 0;
    // Frames, not single samples: 96000 samples in 2 channels give 48000.
    return static_cast<uint32_t>(memory_sink_->samples().size() / memory_sink_->channels());
}

void DigitalOutput::follow_clock(uint64_t now_us) {
    std::lock_guard guard(mutex_);
    if (!device_) return;
    // The subtraction below is unsigned, so a time before the device was made would turn into a
    // huge target.
    if (now_us < device_origin_us_) return;
    const uint64_t target = now_us - device_origin_us_;
    // Only the difference is advanced: for a device made at 5000000 us and already moved 10000, a
    // host time of 5020000 gives a target of 20000 and a step of 10000. A repeated or older time
    // does nothing.
    if (device_us_ < target) {
        device_->advance_us(target - device_us_);
        device_us_ = target;
    }
}

}  // namespace zau
