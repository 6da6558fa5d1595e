#include "dsound/openal/cursor_pace.h"

#include <algorithm>

namespace dsound {

namespace {

double seconds(PaceClock::duration d) {
    return std::chrono::duration<double>(d).count();
}

}  // namespace

void begin_pace(CursorPace& p, uint64_t mixed, PaceClock::time_point now) {
    p = CursorPace{};
    p.started = true;
    p.cursor = static_cast<double>(mixed);
    p.mixed = mixed;
    p.seen = p.last = now;
}

PaceStep pace(CursorPace& p, const PaceInput& in) {
    if (!p.started) begin_pace(p, in.mixed, in.now);
    const double elapsed = std::max(0.0, seconds(in.now - p.last));
    p.last = in.now;
    if (in.mixed != p.mixed) {
        p.mixed_moved = p.mixed_moved || in.mixed > p.mixed;
        p.mixed = in.mixed;
        p.seen = in.now;
    }
    const double update = in.update_s * in.rate;
    const double still = seconds(in.now - p.seen);
    const bool stalled = still > std::max(kStillUpdates * in.update_s, kStillLeast);
    const auto mixed = static_cast<double>(p.mixed);
    PaceStep step;
    if (!p.mixed_moved) {
        // Not mixed since it started: the device is starting, which may take over a second. The
        // cursor runs by the clock, and past the limit the source is moved along with it, so it
        // starts where the cursor is rather than late.
        p.cursor += elapsed * in.rate;
        step.seek = stalled && p.cursor > mixed;
        step.clocked = true;
    } else {
        // What the device mixed last plays over the next update: the cursor runs through it at
        // the source's rate, twice as fast while it lags more than an update behind, and waits at
        // its end for the next mix. A device that stalls once running stalls the cursor too, as
        // a hung driver's does (and the device watch tells of it).
        const double ideal = std::min(mixed + still * in.rate, mixed + update);
        const double speed = ideal - p.cursor > update ? 2.0 : 1.0;
        if (p.cursor < ideal) p.cursor = std::min(p.cursor + elapsed * in.rate * speed, ideal);
    }
    p.cursor = std::min(p.cursor, static_cast<double>(in.fed));
    step.cursor = static_cast<uint64_t>(p.cursor);
    if (step.seek) {
        // The offset OpenAL will report from here until it mixes again.
        p.mixed = step.cursor;
    }
    return step;
}

}  // namespace dsound
