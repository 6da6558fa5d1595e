/*
 * Turns interleaved float samples into one energy value per frame, then reads a decay time or a
 * level off that series. The per-frame energies feed both later measurements, so the rate given
 * for the decay must be the one the samples were filtered at. Filter state lives only within one
 * channel's pass.
 */
#include "reverb_measure.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dsound::testing {

namespace {

// A band-pass biquad of one octave's bandwidth, 0 dB at its centre.
struct BandPass {
    double b0, b2, a1, a2;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    BandPass(double centre_hz, uint32_t rate) {
        const double w = 2.0 * std::numbers::pi * centre_hz / rate;
        // Dividing by sin(w) needs a centre above 0 and below half the rate.
        const double alpha = std::sin(w) * std::sinh(std::log(2.0) / 2.0 * w / std::sin(w));
        const double a0 = 1.0 + alpha;
        b0 = alpha / a0;
        b2 = -alpha / a0;
        a1 = -2.0 * std::cos(w) / a0;
        a2 = (1.0 - alpha) / a0;
    }

    double step(double x) {
        const double y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

}  // namespace

std::vector<double> band_energy(const std::vector<float>& samples, uint32_t channels, uint32_t rate,
                                double centre_hz) {
    const size_t frames = samples.size() / channels;
    std::vector<double> energy(frames, 0.0);
    for (uint32_t c = 0; c < channels; ++c) {
        BandPass first(centre_hz > 0 ? centre_hz : 1000.0, rate);
        BandPass second = first;
        for (size_t i = 0; i < frames; ++i) {
            double v = samples[i * channels + c];
            if (centre_hz > 0) v = second.step(first.step(v));
            energy[i] += v * v;
        }
    }
    return energy;
}

double t30(const std::vector<double>& energy, uint32_t rate) {
    std::vector<double> tail(energy.size());
    double sum = 0.0;
    for (size_t i = energy.size(); i-- > 0;) {
        sum += energy[i];
        tail[i] = sum;
    }
    // Written as a negation so that NaN fails too; an empty or silent input leaves here before
    // tail[0] is read.
    if (!(sum > 0.0)) return -1.0;
    const double total = tail[0];
    // Least squares over the samples between -5 and -35 dB.
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    bool reached = false;
    for (size_t i = 0; i < tail.size(); ++i) {
        const double db = 10.0 * std::log10(tail[i] / total);
        if (db > -5.0) continue;
        // The backward sum cannot rise, so the first frame below -35 dB ends the fit. Trailing
        // silence gives log10(0), minus infinity, and counts as reached.
        if (db < -35.0) {
            reached = true;
            break;
        }
        const double t = static_cast<double>(i) / rate;
        n += 1;
        sx += t;
        sy += db;
        sxx += t * t;
        sxy += t * db;
    }
    if (!reached || n < 2) return -1.0;
    // The slope is in dB per second and negative: -120 gives 0.5 s.
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    return -60.0 / slope;
}

double energy_db(const std::vector<double>& energy, size_t first, size_t frames) {
    const size_t end = frames == 0 ? energy.size() : std::min(energy.size(), first + frames);
    double sum = 0.0;
    for (size_t i = first; i < end; ++i)
        sum += energy[i];
    return 10.0 * std::log10(sum);
}

}  // namespace dsound::testing
