// A buffer's samples as OpenAL takes them: the format a 3D source's blocks are queued in as they
// are, and one sample as a float for the blocks the layer converts (2D, panned).
#pragma once

#include <cstdint>
#include <cstring>

#include "dsound/openal/openal_output.h"
#include "dsound/renderer.h"

namespace dsound {

// 8- and 16-bit integers and 32-bit floats (AL_EXT_FLOAT32), mono or stereo; 0 for a coding
// OpenAL is not given as it is.
ALenum queued_format(const Format& format);

// G.711 codes as floats.
float alaw_to_float(uint8_t code);
float mulaw_to_float(uint8_t code);

// Sample `index` (counted across channels) of `data` as a float, -1..1 for integers. Inline: it
// runs once per sample of every 2D block.
inline float sample_at(const uint8_t* data, uint32_t index, const Format& f) {
    switch (f.coding) {
        case Coding::ieee_float: {
            float s;
            std::memcpy(&s, data + size_t{index} * 4, sizeof s);
            return s;
        }
        case Coding::alaw:
            return alaw_to_float(data[index]);
        case Coding::mulaw:
            return mulaw_to_float(data[index]);
        case Coding::pcm:
            break;
    }
    if (f.bits == 8) return (static_cast<float>(data[index]) - 128.0f) / 128.0f;
    int16_t s;
    std::memcpy(&s, data + size_t{index} * 2, sizeof s);
    return static_cast<float>(s) / 32768.0f;
}

}  // namespace dsound
