// Room-acoustic measurements on interleaved float renders: octave bands and decay times.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dsound::testing {

// The energy of every frame (all channels together) in the octave band around `centre_hz`
// (two cascaded band-pass sections, each channel filtered on its own); 0: the whole band.
std::vector<double> band_energy(const std::vector<float>& samples, uint32_t channels, uint32_t rate,
                                double centre_hz);

// T30 in seconds: the Schroeder backward integral of `energy`, its straight-line fit from -5 to
// -35 dB, extended to -60 dB. Negative when the decay never reaches -35 dB.
double t30(const std::vector<double>& energy, uint32_t rate);

double energy_db(const std::vector<double>& energy, size_t first = 0, size_t frames = 0);

}  // namespace dsound::testing
