/*
 * Decodes G.711 codes, mixes frames down to mono floats and picks the OpenAL format for samples
 * queued unconverted; feed_block() falls back on mono_floats() when queued_format() gives 0.
 */
#include "dsound/openal/sample_coding.h"

#include <cstring>

namespace dsound {

// ITU-T G.711: the codes are stored with alternate bits (A-law) or all bits (mu-law) inverted.
float alaw_to_float(uint8_t code) {
    code ^= 0x55;
    const int exponent = (code >> 4) & 0x07;
    const int mantissa = code & 0x0F;
    // Exponent 0 is linear with no implied leading bit, and the 8 is half a step: mantissa 15
    // gives 248, and exponent 1 with mantissa 0 continues at 264.
    const int magnitude =
        exponent == 0 ? (mantissa << 4) + 8 : ((mantissa << 4) + 0x108) << (exponent - 1);
    // A set sign bit means positive here, the reverse of mu-law.
    return static_cast<float>((code & 0x80) != 0 ? magnitude : -magnitude) / 32768.0f;
}

float mulaw_to_float(uint8_t code) {
    code = static_cast<uint8_t>(~code);
    const int exponent = (code >> 4) & 0x07;
    const int mantissa = code & 0x0F;
    // Taking the bias off again makes code 0xFF exactly 0, and 0x80 gives (252 << 7) - 132 =
    // 32124.
    const int magnitude = (((mantissa << 3) + 0x84) << exponent) - 0x84;
    return static_cast<float>((code & 0x80) != 0 ? -magnitude : magnitude) / 32768.0f;
}

void mono_floats(const uint8_t* data, uint32_t frames, const Format& f, float* out) {
    if (f.channels == 1) {
        for (uint32_t i = 0; i < frames; ++i)
            out[i] = sample_at(data, i, f);
        return;
    }
    // Halving keeps two full-scale channels within range.
    for (uint32_t i = 0; i < frames; ++i)
        out[i] = 0.5f * (sample_at(data, i * 2, f) + sample_at(data, i * 2 + 1, f));
}

ALenum queued_format(const Format& f) {
    const bool stereo = f.channels == 2;
    switch (f.coding) {
        case Coding::ieee_float:
            return stereo ? AL_FORMAT_STEREO_FLOAT32 : AL_FORMAT_MONO_FLOAT32;
        case Coding::pcm:
            if (f.bits == 8) return stereo ? AL_FORMAT_STEREO8 : AL_FORMAT_MONO8;
            if (f.bits == 16) return stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
            return 0;
        default:
            return 0;
    }
}

}  // namespace dsound
