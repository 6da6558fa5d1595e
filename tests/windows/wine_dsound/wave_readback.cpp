/*
 * Turns a RIFF WAVE file into floats per channel and measures the tone they hold. The reader loads
 * the whole file, walks its chunks for the format and the data, then splits the interleaved
 * frames; a failure comes back as text in the result, so callers look at that before the samples.
 * The measuring functions take one channel of the result, and finding a frequency also needs the
 * file's rate. Nothing is kept between calls.
 */
#include "wave_readback.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace wine_dsound_test {

namespace {

constexpr uint16_t kPcm = 1;
constexpr uint16_t kFloat = 3;
constexpr uint16_t kExtensible = 0xFFFE;

// Builds the value byte by byte, so neither alignment nor the machine's byte order matters. The
// top byte is widened to unsigned first, because shifting it as an int could reach the sign bit.
uint32_t u32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24;
}
uint16_t u16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

}  // namespace

WaveReadback read_wave(const std::string& path) {
    WaveReadback out;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        out.error = "cannot open " + path;
        return out;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                     std::istreambuf_iterator<char>());
    // The size field between the two tags is ignored, as it may not be final while the file is
    // still being written.
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        out.error = path + " is not a RIFF WAVE file";
        return out;
    }
    uint16_t tag = 0;
    uint16_t channels = 0;
    uint16_t bits = 0;
    const uint8_t* data = nullptr;
    size_t data_size = 0;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const uint8_t* chunk = bytes.data() + at;
        const size_t rest = bytes.size() - at - 8;
        // Clamped to the bytes that remain, so a truncated file or an oversized length cannot lead
        // to reading past the end.
        size_t size = std::min<size_t>(u32(chunk + 4), rest);
        // A file still being written has no data size yet: its data runs to the end.
        if (std::memcmp(chunk, "data", 4) == 0 && size == 0) size = rest;
        // Offsets count from the chunk's header, so body offset 14, the sample width, is at 22.
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
            tag = u16(chunk + 8);
            channels = u16(chunk + 10);
            out.rate = u32(chunk + 12);
            bits = u16(chunk + 22);
            // The sub-format's first two bytes are the plain tag.
            if (tag == kExtensible && size >= 40) tag = u16(chunk + 8 + 24);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            data = chunk + 8;
            data_size = size;
        }
        // Chunks are padded to an even length: a body of 5 bytes advances by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    const bool pcm16 = tag == kPcm && bits == 16;
    const bool float32 = tag == kFloat && bits == 32;
    // Refusing zero channels here also protects the division below.
    if (data == nullptr || channels == 0 || (!pcm16 && !float32)) {
        out.error = path + ": no 16-bit or float data chunk";
        return out;
    }
    const size_t sample_bytes = bits / 8;
    // An incomplete last frame is dropped: 10 bytes of 16-bit stereo give 2 frames.
    const size_t frames = data_size / (sample_bytes * channels);
    out.channels.assign(channels, std::vector<float>(frames));
    for (size_t f = 0; f < frames; ++f) {
        for (size_t c = 0; c < channels; ++c) {
            const uint8_t* p = data + (f * channels + c) * sample_bytes;
            float value;
            if (float32) {
                const uint32_t raw = u32(p);
                std::memcpy(&value, &raw, sizeof value);
            } else {
                // Maps -32768 to exactly -1 and 32767 to just under 1.
                value = static_cast<int16_t>(u16(p)) / 32768.0f;
            }
            out.channels[c][f] = value;
        }
    }
    return out;
}

float peak(const std::vector<float>& samples) {
    float top = 0.0f;
    for (float s : samples)
        top = std::max(top, std::fabs(s));
    return top;
}

double tone_frequency(const std::vector<float>& samples, uint32_t rate) {
    // In a silent channel no sample exceeds this, so `first` stays past the end, the crossing loop
    // does not run and the result is 0.
    const float loud = peak(samples) / 5;
    size_t first = samples.size();
    size_t last = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::fabs(samples[i]) <= loud) continue;
        first = std::min(first, i);
        last = i;
    }
    size_t crossings = 0;
    size_t first_crossing = 0;
    size_t last_crossing = 0;
    for (size_t i = first + 1; i <= last && i < samples.size(); ++i) {
        if (samples[i - 1] >= 0.0f || samples[i] < 0.0f) continue;
        if (crossings++ == 0) first_crossing = i;
        last_crossing = i;
    }
    if (crossings < 2 || rate == 0) return 0.0;
    // N crossings enclose N - 1 cycles: 11 crossings over 1000 samples at 44100 Hz give 10 * 44100
    // / 1000 = 441 Hz.
    return (crossings - 1) * static_cast<double>(rate) / (last_crossing - first_crossing);
}

}  // namespace wine_dsound_test
