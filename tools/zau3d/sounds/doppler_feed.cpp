/*
 * Bounds how fast a moving sound can be consumed. max_doppler_shift turns the top speeds of source
 * and listener into a worst-case ratio, and doppler_feed_warning multiplies a playback rate by
 * such a ratio and compares the product with max_fed_rate for the sample size. Neither keeps any
 * state, so a shift worked out once can serve for several rates.
 */
#include "tools/zau3d/sounds/doppler_feed.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/zau3d/scene/sound_limits.h"

namespace zau3d {
namespace {

// As the renderer takes them: metres per second, and the share of it a speed is clamped to.
constexpr double kSpeedOfSound = 343.3;
constexpr double kVelocityLimit = 0.5;

double length(const Vec3& v) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// Units per second: a path's fastest stretch, or the constant velocity.
double top_speed(const Motion& motion) {
    // A path replaces the constant velocity altogether: one with a single keyframe gives 0, as the
    // loop below has no stretch to measure.
    if (motion.path.empty()) return length(motion.velocity);
    double top = 0.0;
    for (size_t i = 1; i < motion.path.size(); ++i) {
        const Keyframe& a = motion.path[i - 1];
        const Keyframe& b = motion.path[i];
        const double span = b.time - a.time;
        if (!(span > 0.0)) continue;  // a jump: no velocity is sent for it
        const Vec3 step{b.position[0] - a.position[0], b.position[1] - a.position[1],
                        b.position[2] - a.position[2]};
        top = std::max(top, length(step) / span);
    }
    return top;
}

}  // namespace

double max_doppler_shift(const Motion& source, const Motion& listener, const Environment& env) {
    if (!(env.doppler > 0.0) || !(env.distance_factor > 0.0)) return 1.0;
    // Motion is in scene units, so the speed of sound is brought into them too: at a distance
    // factor of 2, c is 171.65 and the limit 85.825 units per second.
    const double c = kSpeedOfSound / env.distance_factor;
    const double limit = kVelocityLimit * c;
    const double toward_listener = std::min(env.doppler * top_speed(source), limit);
    const double toward_source = std::min(env.doppler * top_speed(listener), limit);
    // The clamp keeps the divisor at c / 2 or more, so the result stays within 1 and 3, the latter
    // being 1.5c / 0.5c.
    return (c + toward_source) / (c - toward_listener);
}

std::optional<std::string> doppler_feed_warning(const std::string& title, double shift, double rate,
                                                int32_t bits) {
    const double fed = max_fed_rate(bits);
    if (rate * shift <= fed) return std::nullopt;
    char text[400];
    std::snprintf(text, sizeof text,
                  "%s: Doppler may raise its %.0f Hz sound by up to %.2f times, to %.0f Hz, more "
                  "than the streaming keeps fed for %d-bit sound (%.0f Hz): gaps may be heard "
                  "(a sound of at most %.0f Hz stays fed at that shift)",
                  title.c_str(), rate, shift, rate * shift, bits, fed, std::floor(fed / shift));
    return std::string(text);
}

}  // namespace zau3d
