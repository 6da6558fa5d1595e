// A buffer's samples as OpenAL takes them: the format a 3D source's blocks are queued in as they
// are, and one sample as a float for the blocks the layer converts (2D, panned).
#pragma once

#include <cstdint>
#include <cstring>

#include "dsound/openal/openal_output.h"
#include "dsound/renderer.h"

namespace dsound {

// 8- and 16-bit integers and 32-bit floats (AL_EXT_FLOAT32), mono or stereo; 0 for a coding
// OpenAL is not given as it is (24- and 32-bit integers, G.711), which goes as floats.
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
    switch (f.bits) {
        case 8:
            return (static_cast<float>(data[index]) - 128.0f) / 128.0f;
        case 16: {
            int16_t s;
            std::memcpy(&s, data + size_t{index} * 2, sizeof s);
            return static_cast<float>(s) / 32768.0f;
        }
        case 24: {
            // Little-endian, sign taken from the top byte.
            const uint8_t* p = data + size_t{index} * 3;
            const auto s = static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 8 |
                                                static_cast<uint32_t>(p[1]) << 16 |
                                                static_cast<uint32_t>(p[2]) << 24);
            return static_cast<float>(s) / 2147483648.0f;
        }
        default: {
            int32_t s;
            std::memcpy(&s, data + size_t{index} * 4, sizeof s);
            return static_cast<float>(s) / 2147483648.0f;
        }
    }
}

// `frames` frames of `data` as mono floats (a stereo frame is the mean of its two channels):
// a 3D source is placed only when mono, and OpenAL is given 24- and 32-bit integers as floats.
void mono_floats(const uint8_t* data, uint32_t frames, const Format& format, float* out);

}  // namespace dsound
