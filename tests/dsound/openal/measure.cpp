/*
 * Reduces interleaved float renders to single figures that tests can compare. Each measurement
 * over samples resolves its window through end_frame, then strides over the frames by the channel
 * count, reading one channel at a time. Nothing is kept between calls, and a window starting past
 * the end gives 0.
 */
#include "measure.h"

#include <algorithm>
#include <cmath>

namespace dsound::testing {

namespace {

// Clamps the window to the whole frames present; the result may lie at or before w.first, which
// callers must allow for.
size_t end_frame(const std::vector<float>& samples, uint32_t channels, Window w) {
    const size_t total = samples.size() / channels;
    if (w.frames == 0) return total;
    return std::min(total, w.first + w.frames);
}

}  // namespace

double rms(const std::vector<float>& samples, uint32_t channels, uint32_t channel, Window w) {
    const size_t end = end_frame(samples, channels, w);
    if (end <= w.first) return 0.0;
    double sum = 0.0;
    for (size_t i = w.first; i < end; ++i) {
        const double v = samples[i * channels + channel];
        sum += v * v;
    }
    return std::sqrt(sum / static_cast<double>(end - w.first));
}

// Channel powers add: levels of 0.3 and 0.4 give 0.5.
double total_rms(const std::vector<float>& samples, uint32_t channels, Window w) {
    double sum = 0.0;
    for (uint32_t c = 0; c < channels; ++c) {
        const double r = rms(samples, channels, c, w);
        sum += r * r;
    }
    return std::sqrt(sum);
}

double to_db(double ratio) {
    return 20.0 * std::log10(ratio);
}

double frequency(const std::vector<float>& samples, uint32_t channels, uint32_t channel,
                 uint32_t rate, Window w) {
    const size_t end = end_frame(samples, channels, w);
    double first = -1.0;
    double last = -1.0;
    size_t crossings = 0;
    for (size_t i = w.first + 1; i < end; ++i) {
        const double a = samples[(i - 1) * channels + channel];
        const double b = samples[i * channels + channel];
        if (a < 0.0 && b >= 0.0) {
            // Linear interpolation between the two samples: a = -1 and b = 3 cross a quarter of
            // the way, at i - 1 + 0.25.
            const double t = static_cast<double>(i - 1) + a / (a - b);
            if (first < 0.0) first = t;
            last = t;
            ++crossings;
        }
    }
    if (crossings < 2) return 0.0;
    // N crossings enclose N - 1 periods, so fewer than two give no frequency.
    return static_cast<double>(crossings - 1) * rate / (last - first);
}

double max_step(const std::vector<float>& samples, uint32_t channels, uint32_t channel, Window w) {
    const size_t end = end_frame(samples, channels, w);
    double step = 0.0;
    for (size_t i = w.first + 1; i < end; ++i) {
        step = std::max(step, std::abs(static_cast<double>(samples[i * channels + channel]) -
                                       samples[(i - 1) * channels + channel]));
    }
    return step;
}

}  // namespace dsound::testing
