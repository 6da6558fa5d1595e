// The renderer that makes the software DirectSound audible: OpenAL Soft places every buffer.
#pragma once

#include <memory>
#include <string>

#include "dsound/openal/openal_output.h"
#include "dsound/openal/sink.h"
#include "dsound/renderer.h"

namespace dsound {

struct OpenALConfig {
    bool real_time = false;  // false: loopback device rendered by advance() into `sink`
    Sink* sink = nullptr;    // virtual time only; outlives the renderer
    Format output{44100, 2, 16};
    DWORD speaker_config = DSSPEAKER_STEREO;
    std::string resampler;  // OpenAL Soft resampler name; empty: the band-limited default
    // Smallest block a 3D source is fed in, in frames (rounded up to a power of two): larger
    // blocks mean fewer OpenAL calls and a write cursor further ahead, never other sound.
    uint32_t feed_block_frames = 1024;
    std::string device;  // real time: a playback device by name; empty: the default
    std::string hrtf;    // headphones: an HRTF data set by name; empty: the default
    HrtfUse hrtf_use = HrtfUse::speakers;
};

// Null with `error` set when OpenAL Soft cannot give what is asked (no playback device, say).
std::unique_ptr<Renderer> make_openal_renderer(const OpenALConfig& config, std::string* error);

// Whether a renderer make_openal_renderer made plays through HRTF now (OpenAL Soft may switch it
// on by itself, for headphones); false for any other renderer.
bool openal_hrtf_active(const Renderer& renderer);

}  // namespace dsound
