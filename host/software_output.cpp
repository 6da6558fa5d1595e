// The output on the software DirectSound (Linux). The sink is the host's, not the device's, so a
// file render carries on across a release and reacquire.
#include <memory>
#include <string>

#include "dsound/device.h"
#include "dsound/openal/openal_renderer.h"
#include "dsound/openal/sink.h"
#include "host/output_backend.h"

namespace zau {

namespace {

// Works in two layers with different lifetimes. open() copies the settings and makes the sink,
// which stay until close(); acquire() builds a device from them, which drop_device() can discard
// and a later acquire() replace. The OpenAL renderer inside the device only borrows the sink, so a
// sink must never go before the device that uses it.
class SoftwareOutput final : public OutputBackend {
public:
    explicit SoftwareOutput(Clock& clock) : clock_(clock) {}

    bool check(const ZauDigitalConfig& config, std::string* why) override;
    bool open(const ZauDigitalConfig& config, std::string* error) override;
    // The device goes first because its renderer may still point to the sink. memory_sink_ owns
    // nothing and would dangle if it were left set.
    void close() override {
        device_.reset();
        sink_.reset();
        memory_sink_ = nullptr;
    }

    bool acquire(std::string* error) override;
    void drop_device() override { device_.reset(); }
    bool has_device() const override { return device_ != nullptr; }
    // Interfaces beyond the device and primary buffer, and references to those two beyond the
    // host's own.
    int held_by_others() const override;
    std::string held_text(int held) const override {
        return std::to_string(held) + " DirectSound object(s) of the output";
    }

    IDirectSound* direct_sound() const override {
        return device_ ? device_->direct_sound() : nullptr;
    }
    IDirectSoundBuffer* primary_buffer() const override {
        return device_ ? device_->primary_buffer() : nullptr;
    }

    std::string failure() const override { return device_ ? device_->output_failure() : ""; }
    std::string warnings() const override;
    // The device's own rate wins when it reports one: with 44100 asked and 48000 reported this is
    // 48000. Without a device, or while it reports 0, the rate asked for stands.
    uint32_t rate() const override {
        const uint32_t device_rate = device_ ? device_->output_rate() : 0;
        return device_rate != 0 ? device_rate : settings_.rate;
    }
    void finish() override {
        if (device_) device_->finish_output();
    }
    // The device moves in whole milliseconds counted from when it was made: at an instant
    // between two milliseconds it stands at the earlier one.
    bool follow_clock(uint64_t now_us) override;

    dsound::Device* software_device() const override { return device_.get(); }
    uint32_t memory_output(const float** samples, int32_t* channels) const override;

private:
    // Strings are copied so that a reacquire does not depend on the caller's configuration still
    // existing; frames and frames_user stay the caller's pointers. open() fills this by position,
    // so the order of the fields must match the list there.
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

    Clock& clock_;
    Settings settings_;
    std::unique_ptr<dsound::Sink> sink_;
    dsound::MemorySink* memory_sink_ = nullptr;  // sink_ when it is one
    // Declared after sink_, so it is also destroyed before it when the whole object goes.
    std::unique_ptr<dsound::Device> device_;
    uint64_t device_origin_us_ = 0;  // host time when the device was made
    uint64_t device_us_ = 0;         // how far the device has been advanced since
};

bool SoftwareOutput::check(const ZauDigitalConfig& config, std::string* why) {
    auto fail = [&](std::string text) {
        *why = std::move(text);
        return false;
    };
    if (config.renderer != ZAU_RENDER_NULL && config.renderer != ZAU_RENDER_OPENAL) {
        return fail("unknown renderer " + std::to_string(config.renderer));
    }
    // A range test: it relies on the null sink having the lowest number and the frames sink the
    // highest, with every other sink between them.
    if (config.sink < ZAU_SINK_NULL || config.sink > ZAU_SINK_FRAMES) {
        return fail("unknown sink " + std::to_string(config.sink));
    }
    // Past this point any sink other than the null one implies the OpenAL renderer, so the tests
    // below need not look at the renderer again.
    if (config.renderer == ZAU_RENDER_NULL && config.sink != ZAU_SINK_NULL) {
        return fail("the null renderer produces no sound for a sink");
    }
    if (config.sink == ZAU_SINK_WAV && (config.path == nullptr || *config.path == '\0')) {
        return fail("a WAV sink needs a file name");
    }
    if (config.sink == ZAU_SINK_FRAMES && config.frames == nullptr) {
        return fail("a frames sink needs a callback");
    }
    // acquire() asks for a real-time renderer for this sink, which does not fit a clock that is
    // moved by hand or by steps.
    if (config.sink == ZAU_SINK_DEVICE && clock_.mode() != ClockMode::Real) {
        return fail("playback on the sound device needs the real-time clock");
    }
    return true;
}

bool SoftwareOutput::open(const ZauDigitalConfig& config, std::string* error) {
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
    // Expects that no device is standing, since the sink its renderer may point to is destroyed
    // here. Dropping the old sink first also means that it is gone before a WAV file of the same
    // name is opened.
    sink_.reset();
    memory_sink_ = nullptr;
    if (settings_.sink == ZAU_SINK_WAV) {
        std::string why;
        sink_ = dsound::make_wav_sink(settings_.path, settings_.wav_float, &why);
        if (!sink_) {
            *error = "zau_open_digital: cannot write \"" + settings_.path + "\": " + why;
            return false;
        }
    } else if (settings_.sink == ZAU_SINK_MEMORY) {
        auto memory = std::make_unique<dsound::MemorySink>();
        // Taken before the move, which leaves memory null. The typed pointer is what lets
        // memory_output() reach the samples later.
        memory_sink_ = memory.get();
        sink_ = std::move(memory);
    } else if (settings_.sink == ZAU_SINK_FRAMES) {
        sink_ = dsound::make_callback_sink(settings_.frames, settings_.frames_user);
    } else if (settings_.sink == ZAU_SINK_NULL && settings_.renderer == ZAU_RENDER_OPENAL) {
        // The OpenAL renderer still gets a sink when its sound is to be thrown away. sink_ stays
        // null in two cases: the null renderer, and playback on the sound device.
        sink_ = std::make_unique<dsound::NullSink>();
    }
    return true;
}

// Serves the first acquire and each later one alike. The old device goes before the new one is
// made, and every failure returns with device_ null, so has_device() is then false.
bool SoftwareOutput::acquire(std::string* error) {
    device_.reset();
    const dsound::Format primary{settings_.rate, 2, 16};
    dsound::DeviceConfig device_config;
    device_config.primary_format = primary;
    device_config.speaker_config = settings_.speaker_config;
    device_config.hw3d_buffers = settings_.hw3d_buffers;
    device_config.virtual_time = clock_.mode() == ClockMode::Virtual;
    if (settings_.renderer == ZAU_RENDER_OPENAL) {
        dsound::OpenALConfig openal;
        openal.real_time = settings_.sink == ZAU_SINK_DEVICE;
        // Borrowed: sink_ keeps ownership, so the same sink serves the next device after a
        // release.
        openal.sink = sink_.get();
        openal.output = primary;
        openal.speaker_config = settings_.speaker_config;
        openal.resampler = settings_.resampler;
        openal.device = settings_.device;
        openal.hrtf = settings_.hrtf;
        std::string why;
        device_config.renderer = dsound::make_openal_renderer(openal, &why);
        if (!device_config.renderer) {
            *error = "cannot open the OpenAL output: " + (why.empty() ? "unknown" : why);
            return false;
        }
    } else {
        device_config.renderer = dsound::make_null_renderer();
    }
    device_ = dsound::Device::create(std::move(device_config));
    if (!device_) {
        *error = "cannot create the DirectSound device";
        return false;
    }
    // Both are restarted together, so time that passed while there was no device is not caught up.
    // A device made at host time 5000000 is asked for 3000 us at 5003000.
    device_origin_us_ = clock_.now_us();
    device_us_ = 0;
    return true;
}

int SoftwareOutput::held_by_others() const {
    if (!device_) return 0;
    int held = 0;
    for (const auto& object : device_->live_objects()) {
        const bool own = object.kind == "device" || object.kind == "primary";
        // The host holds one reference to each of its own two objects, so only a count above 1
        // shows another holder, and it adds 1 however large it is. A device with 3 references, a
        // primary with 1 and two further buffers make 1 + 0 + 2 = 3.
        held += own ? (object.references > 1 ? 1 : 0) : 1;
    }
    return held;
}

std::string SoftwareOutput::warnings() const {
    std::string text;
    if (device_) {
        for (const std::string& w : device_->output_warnings())
            text += w + "\n";
    }
    return text;
}

bool SoftwareOutput::follow_clock(uint64_t now_us) {
    if (!device_) return true;
    // The subtraction below is unsigned, and an instant before the device was made would wrap to a
    // huge advance.
    if (now_us < device_origin_us_) return true;
    const uint64_t target = now_us - device_origin_us_;
    // Only the part not yet covered is passed on: made at 1000 and already advanced 3000, the
    // device gets 500 more at 4500. A repeated or earlier time moves nothing.
    if (device_us_ < target) {
        device_->advance_us(target - device_us_);
        device_us_ = target;
    }
    return !device_->paces_itself();
}

uint32_t SoftwareOutput::memory_output(const float** samples, int32_t* channels) const {
    // A sink that reports 0 channels counts as having no output, which also keeps the division at
    // the end from dividing by zero.
    const bool have = memory_sink_ != nullptr && memory_sink_->channels() != 0;
    if (samples != nullptr) {
        *samples =
            have && !memory_sink_->samples().empty() ? memory_sink_->samples().data() : nullptr;
    }
    if (channels != nullptr) *channels = have ? static_cast<int32_t>(memory_sink_->channels()) : 0;
    if (!have) return 0;
    // Counts frames, not single samples: 8820 samples in 2 channels are 4410. The pointer handed
    // out above must not be used after close(), which destroys the sink.
    return static_cast<uint32_t>(memory_sink_->samples().size() / memory_sink_->channels());
}

}  // namespace

// The backend keeps a reference to the clock, so the clock must outlive it.
std::unique_ptr<OutputBackend> make_output_backend(Clock& clock) {
    return std::make_unique<SoftwareOutput>(clock);
}

}  // namespace zau
