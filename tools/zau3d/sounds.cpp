/*
 * Produces mono PCM either by decoding a sound file through libsndfile or by synthesizing a tone.
 * Both paths compute in doubles with full scale at -1..1 and hand one value per frame to
 * put_sample, which clamps it and appends its bytes. A file that fails to load leaves the caller's
 * sound untouched, since the result is built locally and moved out last.
 */
#include "tools/zau3d/sounds.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace zau3d {
namespace {

struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

bool is_eight_bit(int format) {
    const int subtype = format & SF_FORMAT_SUBMASK;
    return subtype == SF_FORMAT_PCM_U8 || subtype == SF_FORMAT_PCM_S8;
}

// Eight-bit samples are unsigned around 128, so -1, 0 and 1 become 1, 128 and 255. Sixteen-bit
// samples are signed, -32767..32767, stored low byte first.
void put_sample(std::vector<uint8_t>& bytes, int32_t bits, double value) {
    value = std::clamp(value, -1.0, 1.0);
    if (bits == 8) {
        bytes.push_back(static_cast<uint8_t>(std::lround(value * 127.0) + 128));
        return;
    }
    const auto sample = static_cast<int16_t>(std::lround(value * 32767.0));
    const auto word = static_cast<uint16_t>(sample);
    bytes.push_back(static_cast<uint8_t>(word & 0xff));
    bytes.push_back(static_cast<uint8_t>(word >> 8));
}

// xorshift32: the same numbers on every platform, unlike the standard distributions.
class NoiseSource {
public:
    // Zero must be replaced: shifts and xors of zero give zero, so the state would never change.
    explicit NoiseSource(uint32_t seed) : state_(seed == 0 ? 0x9e3779b9u : seed) {}
    double next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        // The state is never 0, so 1..4294967295 maps to just above -1 up to exactly 1.
        return static_cast<double>(state_) / 2147483647.5 - 1.0;
    }

private:
    uint32_t state_;
};

}  // namespace

bool load_sound_file(const std::string& path, PcmSound* sound, std::string* error) {
    SF_INFO info{};
    std::unique_ptr<SNDFILE, SndfileCloser> file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file) {
        *error = path + ": " + sf_strerror(nullptr);
        return false;
    }
    if (info.frames <= 0 || info.channels <= 0) {
        *error = path + ": holds no sound";
        return false;
    }
    if (info.samplerate < 100 || info.samplerate > 200000) {
        *error = path + ": sample rate " + std::to_string(info.samplerate) +
                 " Hz is outside 100..200000";
        return false;
    }
    // The provider takes a 32-bit byte count; an hour at 96 kHz is far below it.
    if (info.frames > 0x7fffffff / 2) {
        *error = path + ": too long for one sample";
        return false;
    }
    const auto channels = static_cast<size_t>(info.channels);
    std::vector<double> interleaved(static_cast<size_t>(info.frames) * channels);
    // The read may deliver fewer frames than the header promised; only `got` frames are converted,
    // so no silence is added at the end.
    const sf_count_t got = sf_readf_double(file.get(), interleaved.data(), info.frames);
    if (got <= 0) {
        *error = path + ": " + sf_strerror(file.get());
        return false;
    }

    PcmSound out;
    out.rate = static_cast<uint32_t>(info.samplerate);
    out.bits = is_eight_bit(info.format) ? 8 : 16;
    out.bytes.reserve(static_cast<size_t>(got) * static_cast<size_t>(out.bits / 8));
    for (sf_count_t frame = 0; frame < got; ++frame) {
        double sum = 0.0;
        for (size_t c = 0; c < channels; ++c) {
            sum += interleaved[static_cast<size_t>(frame) * channels + c];
        }
        // Averaging keeps the mix within range: 0.5 and -0.1 become 0.2.
        put_sample(out.bytes, out.bits, sum / static_cast<double>(channels));
    }
    *sound = std::move(out);
    return true;
}

PcmSound make_tone(const ToneSpec& tone, uint32_t rate) {
    PcmSound out;
    out.rate = rate;
    out.bits = 16;
    const auto frames = static_cast<size_t>(std::max(1.0, std::round(tone.seconds * rate)));
    out.bytes.reserve(frames * 2);

    // Fades last 5 ms, 240 frames at 48000 Hz, but at most half the tone, so that fade-in and
    // fade-out don't overlap.
    const double fade_frames = std::min(0.005 * rate, frames / 2.0);
    // Without a positive end frequency the chirp rises two octaves.
    const double last = tone.to > 0.0 ? tone.to : tone.frequency * 4.0;
    NoiseSource noise(tone.seed);
    double phase = 0.0;  // in cycles, so the chirp's frequency can change smoothly
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        double value = 0.0;
        switch (tone.wave) {
            case Wave::Sine:
                value = std::sin(2.0 * std::numbers::pi * tone.frequency * t);
                break;
            case Wave::Square:
                value = std::fmod(tone.frequency * t, 1.0) < 0.5 ? 1.0 : -1.0;
                break;
            case Wave::Noise:
                value = noise.next();
                break;
            case Wave::Chirp: {
                const double f = tone.frequency + (last - tone.frequency) * t / tone.seconds;
                value = std::sin(2.0 * std::numbers::pi * phase);
                // Summing f / rate follows the changing frequency; multiplying f by t would sweep
                // too far. Wrapping at one cycle leaves the sine unchanged.
                phase = std::fmod(phase + f / rate, 1.0);
                break;
            }
        }
        double gain = tone.amplitude;
        const double from_end = static_cast<double>(frames - 1 - i);
        if (fade_frames > 0.0) {
            // The gain is 0 on the first and last frames, which avoids clicks at the edges.
            gain *= std::min({1.0, i / fade_frames, from_end / fade_frames});
        }
        put_sample(out.bytes, 16, value * gain);
    }
    return out;
}

}  // namespace zau3d
