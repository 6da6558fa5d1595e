/*
 * Turns sound files and tone descriptions into mono PCM bytes. plan_from settles rate, sample size
 * and expected length from a file's header; plan_sound_file stops there, while load_sound_file
 * plans again from the file it has just opened, checks the budget, then reads, mixes, resamples if
 * needed and appends block by block. make_tone computes its samples one at a time instead, but
 * both end in put_sample. A load builds its result in a local sound and moves it to the caller
 * only on success, so a failed one leaves the caller's sound as it was.
 */
#include "tools/zau3d/sounds/pcm_sound.h"

#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "tools/zau3d/sounds/sound_file_faults.h"

namespace zau3d {
namespace {

// unique_ptr runs this only for a handle that did open, so the early returns below need no closing
// of their own.
struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

struct SoxrDeleter {
    void operator()(soxr_t resampler) const { soxr_delete(resampler); }
};

bool is_eight_bit(int format) {
    const int subtype = format & SF_FORMAT_SUBMASK;
    return subtype == SF_FORMAT_PCM_U8 || subtype == SF_FORMAT_PCM_S8;
}

// Clamps first, because resampling can overshoot full scale and the narrowing casts would then
// wrap into a loud click. 8-bit samples are centred on 128: -1 is stored as 1, 0 as 128 and 1 as
// 255.
void put_sample(std::vector<uint8_t>& bytes, int32_t bits, double value) {
    value = std::clamp(value, -1.0, 1.0);
    if (bits == 8) {
        bytes.push_back(static_cast<uint8_t>(std::lround(value * 127.0) + 128));
        return;
    }
    const auto sample = static_cast<int16_t>(std::lround(value * 32767.0));
    // The bytes are split from an unsigned word, low byte first: a sample of -2 becomes 0xfffe and
    // is stored as fe, ff.
    const auto word = static_cast<uint16_t>(sample);
    bytes.push_back(static_cast<uint8_t>(word & 0xff));
    bytes.push_back(static_cast<uint8_t>(word >> 8));
}

// xorshift32: the same numbers on every platform, unlike the standard distributions.
class NoiseSource {
public:
    // Xorshift can never leave a state of zero, so a zero seed is replaced; with it every sample
    // would be -1.
    explicit NoiseSource(uint32_t seed) : state_(seed == 0 ? 0x9e3779b9u : seed) {}
    double next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<double>(state_) / 2147483647.5 - 1.0;
    }

private:
    uint32_t state_;
};

}  // namespace

namespace {

// What loading a file whose header is `info` will make.
bool plan_from(const std::string& path, const SF_INFO& info, SoundPlan* plan, std::string* error,
               uint32_t resample_above) {
    if (info.frames <= 0 || info.channels <= 0) {
        *error = path + ": holds no sound";
        return false;
    }
    // Past this check the rate is positive, which the cast to unsigned and the division by it
    // below rely on.
    if (info.samplerate < 100 || info.samplerate > 200000) {
        *error = path + ": sample rate " + std::to_string(info.samplerate) +
                 " Hz is outside 100..200000";
        return false;
    }
    plan->file_rate = static_cast<uint32_t>(info.samplerate);
    const bool resample = plan->file_rate > resample_above;
    plan->rate = resample ? kLoadRate : plan->file_rate;
    // A resampled file becomes 16-bit even when it was stored as 8-bit.
    plan->bits = !resample && is_eight_bit(info.format) ? 8 : 16;
    const auto frames = static_cast<uint64_t>(info.frames);
    // The division rounds down, so one frame is added: 1000 frames at twice the load rate are
    // planned as 501. For a resampled file this is an estimate, not the exact count.
    plan->frames = resample ? frames * plan->rate / plan->file_rate + 1 : frames;
    plan->bytes = plan->frames * static_cast<uint64_t>(plan->bits / 8);
    return true;
}

}  // namespace

bool plan_sound_file(const std::string& path, SoundPlan* plan, std::string* error,
                     uint32_t resample_above) {
    SF_INFO info{};
    std::unique_ptr<SNDFILE, SndfileCloser> file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file) {
        *error = path + ": " + sound_file_refusal(path, nullptr);
        return false;
    }
    return plan_from(path, info, plan, error, resample_above);
}

bool load_sound_file(const std::string& path, PcmSound* sound, std::string* error,
                     uint64_t max_bytes, uint32_t resample_above) {
    SF_INFO info{};
    std::unique_ptr<SNDFILE, SndfileCloser> file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file) {
        *error = path + ": " + sound_file_refusal(path, nullptr);
        return false;
    }
    SoundPlan plan;
    if (!plan_from(path, info, &plan, error, resample_above)) return false;
    const uint32_t file_rate = plan.file_rate;
    const bool resample = plan.rate != plan.file_rate;
    PcmSound out;
    out.rate = plan.rate;
    out.file_rate = resample ? file_rate : 0;
    out.bits = plan.bits;
    const uint64_t out_bytes = plan.bytes;
    if (out_bytes > max_bytes) {
        *error = path + ": " + over_budget(out_bytes, plan.frames, max_bytes);
        return false;
    }
    out.bytes.reserve(out_bytes);

    std::unique_ptr<soxr, SoxrDeleter> resampler;
    if (resample) {
        soxr_error_t why = nullptr;
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        // One thread: the same bytes on every run and every machine.
        const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
        resampler.reset(soxr_create(file_rate, out.rate, 1, &why, &io, &quality, &runtime));
        if (!resampler) {
            *error = path + ": cannot resample: " + (why != nullptr ? why : "unknown");
            return false;
        }
    }

    // Mixed and converted a block at a time: no copy of the whole file is ever made.
    constexpr size_t kBlock = 4096;
    const auto channels = static_cast<size_t>(info.channels);
    std::vector<float> block(kBlock * channels);
    std::vector<float> mono(kBlock);
    // Sized for what one block should make, with some room to spare. Should the output fill up all
    // the same, pass calls the resampler again for the rest.
    std::vector<float> resampled(resample ? kBlock * out.rate / file_rate + 64 : 0);
    auto put = [&](const float* samples, size_t count) {
        for (size_t i = 0; i < count; ++i)
            put_sample(out.bytes, out.bits, samples[i]);
    };
    // Sends `count` mono frames through the resampler and appends what comes out. One call may
    // take only part of the input, so it repeats from `done` until all is used. A null `in` tells
    // soxr that the input has ended; it is then called until it makes nothing more.
    auto pass = [&](const float* in, size_t count) -> bool {
        size_t done = 0;
        do {
            size_t used = 0;
            size_t made = 0;
            if (soxr_process(resampler.get(), in == nullptr ? nullptr : in + done, count - done,
                             &used, resampled.data(), resampled.size(), &made) != nullptr) {
                return false;
            }
            put(resampled.data(), made);
            done += used;
            if (in == nullptr && made == 0) break;  // drained
        } while (done < count || in == nullptr);
        return true;
    };
    for (;;) {
        const sf_count_t got = sf_readf_float(file.get(), block.data(), kBlock);
        if (got <= 0) break;
        const auto n = static_cast<size_t>(got);
        for (size_t f = 0; f < n; ++f) {
            float sum = 0.0f;
            for (size_t c = 0; c < channels; ++c)
                sum += block[f * channels + c];
            // The average, not the sum, so channels within full scale stay within it: 1.0 and 0.5
            // give 0.75.
            mono[f] = sum / static_cast<float>(channels);
        }
        if (resampler) {
            if (!pass(mono.data(), n)) {
                *error = path + ": cannot resample";
                return false;
            }
        } else {
            put(mono.data(), n);
        }
        // The earlier budget check trusted the header's frame count. Checking again after each
        // block stops a longer file before all of it is in memory.
        if (out.bytes.size() > max_bytes) {
            *error = path + ": holds more samples than its header says";
            return false;
        }
    }
    // The resampler holds back some frames until it knows the input has ended; without this call
    // the end of the sound would be missing.
    if (resampler && !pass(nullptr, 0)) {
        *error = path + ": cannot resample";
        return false;
    }
    if (out.bytes.empty()) {
        *error = path + ": " + sound_file_refusal(path, file.get());
        return false;
    }
    *sound = std::move(out);
    return true;
}

// Rounds to the nearest frame but never below one: 0.5 s at 44100 Hz is 22050 frames, and 0 s is
// 1.
uint64_t tone_frames(const ToneSpec& tone, uint32_t rate) {
    return static_cast<uint64_t>(std::max(1.0, std::round(tone.seconds * rate)));
}

PcmSound make_tone(const ToneSpec& tone, uint32_t rate) {
    PcmSound out;
    out.rate = rate;
    out.bits = 16;
    const auto frames = static_cast<size_t>(tone_frames(tone, rate));
    out.bytes.reserve(frames * 2);

    // At 44100 Hz a fade is 220.5 frames; a tone shorter than 10 ms gets fades of half its length,
    // which meet in the middle.
    const double fade_frames = std::min(0.005 * rate, frames / 2.0);
    // Without an end frequency a chirp climbs two octaves, such as from 200 to 800 Hz.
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
                // Advanced after the sample is taken, so the chirp starts at phase 0, and wrapped
                // to stay below one cycle. Using f * t in place of this running sum would sweep
                // too fast.
                phase = std::fmod(phase + f / rate, 1.0);
                break;
            }
        }
        double gain = tone.amplitude;
        const double from_end = static_cast<double>(frames - 1 - i);
        if (fade_frames > 0.0) {
            // The smallest of the three wins: the first and last frames get a gain of 0, and frame
            // 110 of a long tone at 44100 Hz about half.
            gain *= std::min({1.0, i / fade_frames, from_end / fade_frames});
        }
        put_sample(out.bytes, 16, value * gain);
    }
    return out;
}

}  // namespace zau3d
