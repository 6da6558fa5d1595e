// Measurements on interleaved float renders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dsound::testing {

struct Window {
    size_t first = 0;   // frame
    size_t frames = 0;  // 0: to the end
};

double rms(const std::vector<float>& samples, uint32_t channels, uint32_t channel, Window w = {});

// The whole frame's energy, every channel together.
double total_rms(const std::vector<float>& samples, uint32_t channels, Window w = {});

double to_db(double ratio);

// Frequency from interpolated rising zero crossings over the window: exact for a clean tone
// and good to far better than 0.1 % over a few hundred periods.
double frequency(const std::vector<float>& samples, uint32_t channels, uint32_t channel,
                 uint32_t rate, Window w = {});

// The largest change between neighbouring samples of one channel.
double max_step(const std::vector<float>& samples, uint32_t channels, uint32_t channel,
                Window w = {});

}  // namespace dsound::testing
