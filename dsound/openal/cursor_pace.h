// Real time: where a source's play cursor stands between OpenAL Soft's mixes. OpenAL moves a
// source's offset once per device update (about 23 ms), and not at all while its playback device
// is starting (up to 1.8 s on an idle sound server); the cursor a client reads moves from Play
// on at the source's rate in small steps: by the clock until the source is first mixed, then
// following the device.
#pragma once

#include <chrono>
#include <cstdint>

namespace dsound {

using PaceClock = std::chrono::steady_clock;

// One source's pacing since its last start or flush. Frames count from the queue's start.
struct CursorPace {
    bool started = false;
    double cursor = 0;           // frames, fractional
    uint64_t mixed = 0;          // OpenAL's offset when last seen to move (or where we moved it)
    bool mixed_moved = false;    // OpenAL has moved the offset since the start
    PaceClock::time_point seen;  // when `mixed` was seen
    PaceClock::time_point last;  // the previous round
};

struct PaceInput {
    uint64_t mixed = 0;   // OpenAL's offset now
    uint64_t fed = 0;     // frames queued so far: the cursor never passes them
    double rate = 0;      // frames of the source per second (its rate x pitch)
    double update_s = 0;  // seconds OpenAL mixes at a time
    PaceClock::time_point now;
};

struct PaceStep {
    uint64_t cursor = 0;   // where the play cursor stands now
    bool seek = false;     // the device stands still: the source should be moved to the cursor
    bool clocked = false;  // the cursor runs by the clock: the device has not mixed yet, or stalled
};

// A source not yet mixed this long after it started (this many updates, at least kStillLeast)
// waits for a starting device: it is moved along with the cursor.
inline constexpr double kStillUpdates = 3;
inline constexpr double kStillLeast = 0.06;

// The source starts at `mixed` now: the clock counts from here (else from the first pace()).
void begin_pace(CursorPace& pace, uint64_t mixed, PaceClock::time_point now);

PaceStep pace(CursorPace& pace, const PaceInput& in);

}  // namespace dsound
