/*
 * Loads a sound file into interleaved floats and measures its loudness, either window by window
 * for every channel or over one chosen time range. Frame f of channel c sits at index f * channels
 * + c throughout. Times are converted to frames by rounding against the file's rate.
 */
#include "tools/zau3d/pictures/wav_levels.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "tools/zau3d/sounds/sound_file_faults.h"

namespace zau3d {
namespace {

// Lets unique_ptr close the file on every return path.
struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

}  // namespace

// `*wav` is replaced only on success, so a failed open leaves the caller's data as it was. `error`
// must point to a string, since it is written without a check.
bool read_wav(const std::string& path, Wav* wav, std::string* error) {
    // Zeroed because sf_open expects the format field to be 0 when reading ordinary files.
    SF_INFO info{};
    std::unique_ptr<SNDFILE, SndfileCloser> file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file) {
        *error = path + ": " + sound_file_refusal(path, nullptr);
        return false;
    }
    Wav out;
    out.rate = static_cast<uint32_t>(info.samplerate);
    out.channels = static_cast<uint32_t>(info.channels);
    out.samples.resize(static_cast<size_t>(info.frames) * out.channels);
    const sf_count_t got = sf_readf_float(file.get(), out.samples.data(), info.frames);
    // Trims the buffer to the frames actually read, so a short read leaves no trailing zeros to
    // pass for silence. A negative count becomes 0.
    out.samples.resize(static_cast<size_t>(std::max<sf_count_t>(got, 0)) * out.channels);
    *wav = std::move(out);
    return true;
}

Levels channel_levels(const Wav& wav, double window_seconds) {
    Levels levels;
    levels.window_seconds = window_seconds;
    // At least one frame, which keeps the division below valid for very short windows.
    const auto window = std::max<uint64_t>(1, std::llround(window_seconds * wav.rate));
    const uint64_t frames = wav.frames();
    // Rounds up so leftover frames get their own window: at 48000 Hz, 0.05 s is 2400 frames, and
    // 5000 frames make 3 windows.
    const uint64_t count = (frames + window - 1) / window;
    levels.rms.assign(wav.channels, std::vector<double>(count, 0.0));
    for (uint32_t c = 0; c < wav.channels; ++c) {
        for (uint64_t w = 0; w < count; ++w) {
            const uint64_t begin = w * window;
            const uint64_t end = std::min(frames, begin + window);
            double sum = 0.0;
            for (uint64_t f = begin; f < end; ++f) {
                const double v = wav.samples[f * wav.channels + c];
                sum += v * v;
            }
            // Divides by the real frame count, 200 for the last window in that example, so a short
            // window is not understated. It cannot be zero, because each w below count begins
            // before the last frame.
            levels.rms[c][w] = std::sqrt(sum / static_cast<double>(end - begin));
        }
    }
    return levels;
}

// Negative times clamp to 0 and late ones to the end of the file. An unknown channel or an empty
// range returns 0, which also avoids dividing by zero. At 48000 Hz, 0.5 to 1 s covers frames 24000
// to 47999, so adjoining ranges share no frame.
double rms_between(const Wav& wav, uint32_t channel, double from, double to) {
    const uint64_t frames = wav.frames();
    const auto begin = std::min<uint64_t>(frames, std::llround(std::max(0.0, from) * wav.rate));
    const auto end = std::min<uint64_t>(frames, std::llround(std::max(0.0, to) * wav.rate));
    if (channel >= wav.channels || end <= begin) return 0.0;
    double sum = 0.0;
    for (uint64_t f = begin; f < end; ++f) {
        const double v = wav.samples[f * wav.channels + channel];
        sum += v * v;
    }
    return std::sqrt(sum / static_cast<double>(end - begin));
}

std::vector<std::string> channel_names(uint32_t channels) {
    switch (channels) {
        case 1:
            return {"mono"};
        case 2:
            return {"left", "right"};
        case 4:
            return {"front left", "front right", "back left", "back right"};
        case 6:
            // OpenAL Soft's 5.1 has its surrounds at the sides.
            return {"front left", "front right", "centre", "LFE", "side left", "side right"};
        case 8:
            return {"front left", "front right", "centre",    "LFE",
                    "back left",  "back right",  "side left", "side right"};
        default:
            break;
    }
    // Other counts get numbers from 1, so 3 channels become "channel 1" to "channel 3", and 0
    // gives an empty list.
    std::vector<std::string> names;
    for (uint32_t c = 0; c < channels; ++c)
        names.push_back("channel " + std::to_string(c + 1));
    return names;
}

}  // namespace zau3d
