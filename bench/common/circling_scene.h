// The benchmarks' scene: looping mono 22.05 kHz tones circling the listener at 2 to 8 units.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace bench {

inline constexpr uint32_t kSourceRate = 22050;

struct Vec {
    float x, y, z;
};

// Source i circles the listener; DirectSound3D coordinates.
struct Orbit {
    float radius, omega, phase, height;

    Vec position(double t) const {
        const double a = omega * t + phase;
        return {static_cast<float>(radius * std::cos(a)), height,
                static_cast<float>(radius * std::sin(a))};
    }
    Vec velocity(double t) const {
        const double a = omega * t + phase;
        return {static_cast<float>(-radius * omega * std::sin(a)), 0.0f,
                static_cast<float>(radius * omega * std::cos(a))};
    }
};

inline Orbit orbit(int i) {
    return {2.0f + static_cast<float>(i % 7), 0.5f + 0.11f * static_cast<float>(i % 5),
            0.37f * static_cast<float>(i), 0.2f * static_cast<float>(i % 3) - 0.2f};
}

// One second of source i's tone, 16-bit.
inline std::vector<int16_t> tone(int i) {
    std::vector<int16_t> s(kSourceRate);
    const double hz = 110.0 + 17.0 * i;
    for (size_t n = 0; n < s.size(); ++n) {
        s[n] = static_cast<int16_t>(
            3000.0 * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(n) / kSourceRate));
    }
    return s;
}

}  // namespace bench
