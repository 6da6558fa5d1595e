// Side (a) of the benchmarks: OpenAL Soft alone, on a loopback device with the listener-wide
// settings the software DirectSound gives it, so that both benchmarks compare against the same.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <cstdint>
#include <string>

namespace bench {

// Drives OpenAL Soft into memory rather than to a sound card: the constructor opens a loopback
// device, makes a context with fixed settings current on it and fetches the extension functions
// that callers reach through the public pointers. Sound time moves only when a caller renders
// frames. Plain al calls act on the current context, so an object has to outlive the sources and
// buffers made while it exists.
class DirectOpenAL {
public:
    explicit DirectOpenAL(uint32_t rate) {
        auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
            alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        device_ = open(nullptr);
        render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(
            alcGetProcAddress(device_, "alcRenderSamplesSOFT"));
        // Key and value pairs, ended by a zero. Frames come out as stereo floats, and HRTF and the
        // output limiter stay off, so neither adds work to the mix.
        const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT,
                                ALC_STEREO_SOFT,
                                ALC_FORMAT_TYPE_SOFT,
                                ALC_FLOAT_SOFT,
                                ALC_FREQUENCY,
                                static_cast<ALCint>(rate),
                                ALC_MONO_SOURCES,
                                256,
                                ALC_STEREO_SOURCES,
                                256,
                                ALC_HRTF_SOFT,
                                ALC_FALSE,
                                ALC_OUTPUT_LIMITER_SOFT,
                                ALC_FALSE,
                                0};
        context_ = alcCreateContext(device_, attrs);
        // The al calls below look up functions and set state through the current context, so this
        // has to come before them.
        alcMakeContextCurrent(context_);
        defer = reinterpret_cast<LPALDEFERUPDATESSOFT>(alGetProcAddress("alDeferUpdatesSOFT"));
        process =
            reinterpret_cast<LPALPROCESSUPDATESSOFT>(alGetProcAddress("alProcessUpdatesSOFT"));
        alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
        alSpeedOfSound(343.3f);
        alDopplerFactor(1.0f);
    }
    ~DirectOpenAL() {
        // A context has to be released before it is destroyed, and destroyed before its device can
        // close.
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context_);
        alcCloseDevice(device_);
    }
    DirectOpenAL(const DirectOpenAL&) = delete;
    DirectOpenAL& operator=(const DirectOpenAL&) = delete;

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
