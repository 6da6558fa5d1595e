// Side (a) of the benchmarks: OpenAL Soft alone, on a loopback device (rendered by the caller)
// or the default playback device (live), with the listener-wide settings the software
// DirectSound gives it, so that every benchmark compares against the same.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace bench {

class DirectOpenAL {
public:
    enum class Output { Loopback, Playback };

    // Playback: ok() is false when no playback device opens.
    explicit DirectOpenAL(uint32_t rate, Output output = Output::Loopback) {
        if (output == Output::Loopback) {
            auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
                alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
            device_ = open(nullptr);
            render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(
                alcGetProcAddress(device_, "alcRenderSamplesSOFT"));
        } else {
            device_ = alcOpenDevice(nullptr);
            if (device_ == nullptr) return;
        }
        const ALCint loopback_format[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT,
                                          ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT};
        std::vector<ALCint> attrs;
        if (output == Output::Loopback) {
            attrs.assign(std::begin(loopback_format), std::end(loopback_format));
        }
        attrs.insert(attrs.end(), {ALC_FREQUENCY, static_cast<ALCint>(rate), ALC_MONO_SOURCES, 256,
                                   ALC_STEREO_SOURCES, 256, ALC_HRTF_SOFT, ALC_FALSE,
                                   ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE, 0});
        context_ = alcCreateContext(device_, attrs.data());
        alcMakeContextCurrent(context_);
        defer = reinterpret_cast<LPALDEFERUPDATESSOFT>(alGetProcAddress("alDeferUpdatesSOFT"));
        process =
            reinterpret_cast<LPALPROCESSUPDATESSOFT>(alGetProcAddress("alProcessUpdatesSOFT"));
        alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
        alSpeedOfSound(343.3f);
        alDopplerFactor(1.0f);
    }
    ~DirectOpenAL() {
        if (device_ == nullptr) return;
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context_);
        alcCloseDevice(device_);
    }
    DirectOpenAL(const DirectOpenAL&) = delete;
    DirectOpenAL& operator=(const DirectOpenAL&) = delete;

    bool ok() const { return device_ != nullptr; }
    ALCdevice* device() const { return device_; }

    // The index OpenAL Soft gives the resampler of that name, -1 when it has none.
    static ALint resampler_index(const std::string& name) {
        // Works on the current context, so an instance has to exist before this static call.
        auto get = reinterpret_cast<LPALGETSTRINGISOFT>(alGetProcAddress("alGetStringiSOFT"));
        const ALint count = alGetInteger(AL_NUM_RESAMPLERS_SOFT);
        for (ALint i = 0; i < count; ++i) {
            if (name == get(AL_RESAMPLER_NAME_SOFT, i)) return i;
        }
        return -1;
    }

    LPALCRENDERSAMPLESSOFT render = nullptr;
    LPALDEFERUPDATESSOFT defer = nullptr;
    LPALPROCESSUPDATESSOFT process = nullptr;

private:
    ALCdevice* device_ = nullptr;
    ALCcontext* context_ = nullptr;
};

}  // namespace bench
