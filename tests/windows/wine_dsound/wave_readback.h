// Reads back what OpenAL Soft's wave output wrote: a RIFF file of 16-bit or float samples,
// plain or WAVE_FORMAT_EXTENSIBLE, as floats per channel; a file still being written (no data
// size yet) is read up to its end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wine_dsound_test {

struct WaveReadback {
    uint32_t rate = 0;
    std::vector<std::vector<float>> channels;  // samples of each channel, -1..1
    std::string error;                         // empty when read
};

WaveReadback read_wave(const std::string& path);

// The largest magnitude in the channel.
float peak(const std::vector<float>& samples);

// The frequency of a tone in the channel, from its rising zero crossings between the first and
// the last sample louder than a fifth of its peak; 0 without a tone.
double tone_frequency(const std::vector<float>& samples, uint32_t rate);

}  // namespace wine_dsound_test
