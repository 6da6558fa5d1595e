// Host timers. Real time: one thread runs every due routine. Virtual time: nothing runs until
// advance(), which runs the due routines in time order (ties in registration order) and moves the
// clock to each routine's due time before calling it.
//
// Routines are called without any host lock held and may call every VOK_ operation, including
// registering, stopping and releasing timers (their own too). Stopping or releasing a timer waits
// for a routine of that timer already running on another thread to return; called from inside the
// routine itself it returns at once. A waiter that holds VOK_lock lends it to the routine's thread
// for the wait (see GlobalLock), so a routine that needs the lock finishes and the waiter gets the
// lock back before it returns; no other thread has the lock in between.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "host/clock.h"
#include "host/errors.h"
#include "host/global_lock.h"
#include "platform/zau_types.h"

namespace zau {

// Told the time whenever the clock has moved: before each routine and at the end of an advance
// (virtual), and every couple of milliseconds (real). Called with no timer lock held.
// It returns false while it needs no such call (the output plays on its own clock): in real time
// it is then asked every 50 ms only.
using ClockListener = std::function<bool(uint64_t now_us)>;

inline constexpr HTIMER kNoTimer = -1;

class Timers {
public:
    Timers(Clock& clock, ErrorText& errors, GlobalLock& lock);
    ~Timers();
    Timers(const Timers&) = delete;
    Timers& operator=(const Timers&) = delete;

    // Begins a session in the clock's mode; real time starts the timer thread.
    void start(ClockListener listener);
    // Ends firing: joins the timer thread and waits for a running routine. The table stays usable
    // (stop and release still work) until reset(). False, and nothing done, inside a routine.
    bool halt();
    // Forgets every timer; the session is over.
    void reset();

    HTIMER register_timer(TimerCallback routine);  // kNoTimer on failure
    bool set_period(HTIMER timer, uint64_t microseconds);
    bool set_frequency(HTIMER timer, uint32_t per_second);
    bool start_timer(HTIMER timer);
    bool stop_timer(HTIMER timer);
    bool release_timer(HTIMER timer);

    // Stops and releases every timer whose routine `owned` says yes to; returns how many.
    int release_where(const std::function<bool(TimerCallback)>& owned);

    // Virtual time: runs everything due within the next `microseconds`. Refused in real time and
    // from inside a routine (a routine runs at one instant; it cannot move time itself).
    bool advance(uint64_t microseconds);

    int count() const;
    // True on a thread that is running a timer routine.
    bool in_routine() const;

private:
    struct Timer {
        TimerCallback routine = nullptr;
        uint64_t period_us = 0;  // 0: never set; such a timer cannot start
        uint64_t due_us = 0;
        bool running = false;
    };

    Timer* find_locked(HTIMER timer, const char* operation);
    // The running timer due earliest at or before `limit`, ties by registration; 0 when none.
    HTIMER earliest_due_locked(uint64_t limit) const;
    // Calls the routine with the lock released; the timer is already re-armed.
    void fire_locked(std::unique_lock<std::mutex>& lock, HTIMER timer);
    void wait_for_routine_locked(std::unique_lock<std::mutex>& lock, HTIMER timer);
    // Waits until `done` holds, lending the host lock to the routine's thread meanwhile.
    template <typename Done>
    void wait_lending_locked(std::unique_lock<std::mutex>& lock, Done done);
    void thread_main();

    Clock& clock_;
    ErrorText& errors_;
    GlobalLock& host_lock_;
    ClockListener listener_;  // set by start() before anything can call it

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<HTIMER, Timer> timers_;  // guarded by mutex_; ordered by id = registration order
    HTIMER next_id_ = 1;              // guarded by mutex_
    bool started_ = false;            // guarded by mutex_
    bool halted_ = false;             // guarded by mutex_
    HTIMER in_routine_ = 0;           // guarded by mutex_; the timer whose routine runs now
    std::thread::id routine_thread_;  // guarded by mutex_

    std::mutex advance_mutex_;  // one advance at a time
    std::thread thread_;        // real time only
};

}  // namespace zau
