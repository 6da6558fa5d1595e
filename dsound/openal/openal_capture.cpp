#include "dsound/openal/openal_capture.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace dsound {

namespace {

// AL_EXT_FLOAT32's formats, which OpenAL Soft's capture devices take too.
constexpr ALenum kMonoFloat32 = 0x10010;
constexpr ALenum kStereoFloat32 = 0x10011;

// OpenAL Soft 1.19 has no 24- or 32-bit integer capture: those are captured as floats and
// converted.
bool captured_as_float(const Format& f) {
    return f.coding == Coding::ieee_float || f.bits == 24 || f.bits == 32;
}

ALenum al_format(const Format& f) {
    if (captured_as_float(f)) return f.channels == 1 ? kMonoFloat32 : kStereoFloat32;
    if (f.channels == 1) return f.bits == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
    return f.bits == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
}

const ALCchar* name_or_default(const std::string& name) {
    return name.empty() ? nullptr : name.c_str();
}

class OpenALSource final : public CaptureSource {
public:
    OpenALSource(ALCdevice* device, const Format& format) : device_(device), format_(format) {}
    ~OpenALSource() override {
        alcCaptureStop(device_);
        alcCaptureCloseDevice(device_);
    }

    void start() override {
        alcCaptureStart(device_);
        drop_pending();
    }
    void stop() override {
        alcCaptureStop(device_);
        drop_pending();
    }
    uint32_t available() override {
        ALCint frames = 0;
        alcGetIntegerv(device_, ALC_CAPTURE_SAMPLES, 1, &frames);
        return frames > 0 ? static_cast<uint32_t>(frames) : 0;
    }
    void read(uint8_t* out, uint32_t frames) override {
        if (frames == 0) return;
        if (format_.coding == Coding::ieee_float || !captured_as_float(format_)) {
            alcCaptureSamples(device_, out, static_cast<ALCsizei>(frames));
            return;
        }
        const uint32_t samples = frames * format_.channels;
        floats_.resize(samples);
        alcCaptureSamples(device_, floats_.data(), static_cast<ALCsizei>(frames));
        const uint32_t bytes = format_.bits / 8u;
        for (uint32_t i = 0; i < samples; ++i)
            float_to_integer_sample(floats_[i], bytes, out + size_t{i} * bytes);
    }

private:
    // What the device holds from before a start is not the buffer's.
    void drop_pending() {
        // The device's own frames (floats for converted formats): at most 8 bytes a channel.
        std::vector<uint8_t> scratch(4096 * 8 * format_.channels);
        for (int rounds = 0; rounds < 64; ++rounds) {
            const uint32_t frames = std::min<uint32_t>(available(), 4096);
            if (frames == 0) break;
            alcCaptureSamples(device_, scratch.data(), static_cast<ALCsizei>(frames));
        }
    }

    ALCdevice* device_;
    const Format format_;
    std::vector<float> floats_;
};

class OpenALDriver final : public CaptureDriver {
public:
    explicit OpenALDriver(std::string device) : device_(std::move(device)) {}

    std::unique_ptr<CaptureSource> open(const Format& format, uint32_t buffer_frames,
                                        HRESULT* result, std::string* why) override {
        // OpenAL's own ring holds at least 250 ms, whatever the buffer, so a late copy loses
        // nothing.
        const ALCsizei frames =
            static_cast<ALCsizei>(std::max<uint64_t>(buffer_frames, format.rate / 4));
        ALCdevice* device =
            alcCaptureOpenDevice(name_or_default(device_), format.rate, al_format(format), frames);
        if (device != nullptr) {
            *result = DS_OK;
            return std::make_unique<OpenALSource>(device, format);
        }
        ALCdevice* plain =
            alcCaptureOpenDevice(name_or_default(device_), 44100, AL_FORMAT_MONO16, 11025);
        if (plain != nullptr) alcCaptureCloseDevice(plain);
        *result = plain != nullptr ? DSERR_BADFORMAT : DSERR_NODRIVER;
        if (why) {
            *why = plain != nullptr ? "the capture device does not take the format"
                                    : "the capture device does not open";
        }
        return nullptr;
    }
    void advance_us(uint64_t) override {}
    // OpenAL Soft converts to whatever format a capture device is opened with.
    DWORD formats() const override { return 0xFFFFF; }
    DWORD channels() const override { return 2; }

private:
    const std::string device_;
};

}  // namespace

void float_to_integer_sample(float sample, uint32_t bytes, uint8_t* out) {
    // Scaled to the integer's own full scale, so a 24-bit sample is rounded in 24 bits.
    const double full = bytes == 3 ? 8388608.0 : 2147483648.0;
    const double v = std::round(std::clamp(static_cast<double>(sample), -1.0, 1.0) * full);
    const auto held = static_cast<int32_t>(std::clamp(v, -full, full - 1));
    const auto bits = static_cast<uint32_t>(held);
    for (uint32_t b = 0; b < bytes; ++b)
        out[b] = static_cast<uint8_t>(bits >> (8 * b));
}

std::vector<std::string> openal_capture_devices() {
    // OpenAL Soft's list is one buffer that the next enumeration replaces: one at a time.
    static std::mutex* mutex = new std::mutex;
    std::lock_guard lock(*mutex);
    std::vector<std::string> names;
    const ALCchar* defaults = alcGetString(nullptr, ALC_CAPTURE_DEFAULT_DEVICE_SPECIFIER);
    for (const ALCchar* p = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER); p && *p;
         p += names.back().size() + 1) {
        names.emplace_back(p);
    }
    if (defaults != nullptr) {
        auto it = std::find(names.begin(), names.end(), std::string(defaults));
        if (it != names.end()) std::rotate(names.begin(), it, it + 1);
    }
    return names;
}

std::shared_ptr<CaptureDriver> make_openal_capture_driver(std::string device) {
    return std::make_shared<OpenALDriver>(std::move(device));
}

}  // namespace dsound
