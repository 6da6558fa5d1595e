// A PCM format record with its derived fields filled in, as a client writes one.
#pragma once

#include "platform/dsound_api.h"

namespace dsound_test {

inline WAVEFORMATEX pcm(DWORD rate, WORD channels, WORD bits) {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    f.wBitsPerSample = bits;
    return f;
}

// 32-bit IEEE float samples under their own tag.
inline WAVEFORMATEX ieee_float(DWORD rate, WORD channels) {
    WAVEFORMATEX f = pcm(rate, channels, 32);
    f.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    return f;
}

// The same format as WAVE_FORMAT_EXTENSIBLE with `subformat`, front speakers in the mask.
inline WAVEFORMATEXTENSIBLE extensible(const WAVEFORMATEX& plain, const GUID& subformat) {
    WAVEFORMATEXTENSIBLE x{};
    x.Format = plain;
    x.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    x.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
    x.Samples.wValidBitsPerSample = plain.wBitsPerSample;
    x.dwChannelMask = plain.nChannels == 2 ? 0x3 : 0x4;
    x.SubFormat = subformat;
    return x;
}

}  // namespace dsound_test
