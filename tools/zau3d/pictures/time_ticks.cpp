/*
 * Picks the tick positions and labels for a time axis. time_axis chooses the unit, then tries
 * steps of 1, 2 and 5 times a power of ten, building each candidate with ticks_every and measuring
 * its labels through the caller's callback. Tick positions stay in seconds even when the labels
 * are in minutes.
 */
#include "tools/zau3d/pictures/time_ticks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zau3d {
namespace {

// Ten minutes and more read better in minutes than in four- and five-digit seconds.
constexpr double kMinutesFrom = 600;

std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", std::fabs(v) < 1e-9 ? 0.0 : v);
    return text;
}

// `step` and `span` are in the axis unit, and `step` must be positive or the loop would not end.
// Multiplying k by the step avoids accumulated rounding, and the small tolerance keeps a last tick
// that lands on the span.
std::vector<TimeTick> ticks_every(double step, double span, double unit_seconds) {
    std::vector<TimeTick> ticks;
    for (long k = 0;; ++k) {
        const double t = k * step;
        if (t > span * (1 + 1e-9)) break;
        ticks.push_back({t * unit_seconds, number(t)});
    }
    return ticks;
}

}  // namespace

TimeAxis time_axis(double duration, double axis_px,
                   const std::function<double(const std::string&)>& label_px, double gap_px) {
    TimeAxis axis;
    const bool minutes = duration >= kMinutesFrom;
    axis.unit = minutes ? "min" : "s";
    const double unit_seconds = minutes ? 60.0 : 1.0;
    const double span = std::max(duration, 1e-3) / unit_seconds;
    // Round steps from small to large: the first whose neighbouring labels do not touch.
    double unit = std::pow(10.0, std::floor(std::log10(span / 20)));
    for (int tries = 0; tries < 40; ++tries) {
        for (const double m : {1.0, 2.0, 5.0}) {
            const double step = m * unit;
            // Skips crowded steps before measuring text. For 60 s the unit starts at 1: steps 1
            // and 2 would give 60 and 30 intervals, while 5 gives 12 and goes on to the label
            // check.
            if (span / step > 25) continue;
            std::vector<TimeTick> ticks = ticks_every(step, span, unit_seconds);
            const double px_per_step = axis_px * step / span;
            bool room = true;
            for (size_t k = 1; k < ticks.size() && room; ++k) {
                // Labels are taken as centred on their ticks, so two neighbours need half of each
                // width plus the gap.
                const double half_widths =
                    (label_px(ticks[k - 1].label) + label_px(ticks[k].label)) / 2;
                room = px_per_step >= half_widths + gap_px;
            }
            if (room) {
                axis.ticks = std::move(ticks);
                return axis;
            }
        }
        unit *= 10;
    }
    axis.ticks = ticks_every(span, span, unit_seconds);  // the ends only
    return axis;
}

}  // namespace zau3d
