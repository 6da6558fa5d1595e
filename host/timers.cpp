/*
 * Keeps a table of periodic timers and calls the routines of the running ones as they fall due,
 * from thread_main in real time or from the caller of advance in virtual time. Both loops pick a
 * timer with earliest_due_locked, re-arm it and pass it to fire_locked, which drops mutex_ around
 * the call. That mutex guards the table and the record of the running routine; changed_ wakes the
 * sleeping thread and whoever waits for a routine to return. A session goes start, halt, reset: in
 * real time the thread calls the listener unlocked, so it must be joined before reset drops it.
 */
#include "host/timers.h"

#include <chrono>
#include <string>

#include "host/trace.h"

#if defined(_WIN32)
#include <windows.h>
// After windows.h, which it needs.
#include <timeapi.h>
#endif

namespace zau {

namespace {

// How often the real-time thread tells the listener the time when no routine is due sooner.
constexpr uint64_t kListenerIntervalUs = 2000;
// A live output paces itself; the listener is still asked now and then, so an output that comes to
// need the clock again is followed within this.
constexpr uint64_t kIdleListenerIntervalUs = 50000;

// Per thread, so in_routine() needs no lock and a routine on one thread does not make calls from
// another look nested.
thread_local int routines_on_this_thread = 0;

std::string timer_error(const char* operation, HTIMER timer, const char* reason) {
    return std::string(operation) + ": timer " + std::to_string(timer) + " " + reason;
}

}  // namespace

Timers::Timers(Clock& clock, ErrorText& errors, GlobalLock& lock)
    : clock_(clock), errors_(errors), host_lock_(lock) {}

Timers::~Timers() {
    halt();
    reset();
}

template <typename Done>
void Timers::wait_lending_locked(std::unique_lock<std::mutex>& lock, Done done) {
    if (done()) return;
    // One routine runs at a time, so the thread lent to is the one that will make `done` true.
    const int lent = host_lock_.lend(routine_thread_);
    // The wait gives up mutex_, which fire_locked needs to record that the routine has returned.
    changed_.wait(lock, done);
    host_lock_.take_back(lent);
}

void Timers::start(ClockListener listener) {
    std::lock_guard guard(mutex_);
    listener_ = std::move(listener);
    started_ = true;
    halted_ = false;
    // The new thread first blocks on mutex_, held here, so it sees the listener and flags
    // complete. A previous thread must have been joined by halt(): assigning over a joinable
    // std::thread terminates the process.
    if (clock_.mode() == ClockMode::Real) thread_ = std::thread([this] { thread_main(); });
}

bool Timers::halt() {
    // A routine that got past this would wait for its own return and never finish.
    if (in_routine()) {
        errors_.set("the host cannot be shut down from inside a timer routine");
        return false;
    }
    {
        std::unique_lock lock(mutex_);
        halted_ = true;
        changed_.notify_all();
        wait_lending_locked(lock, [this] { return in_routine_ == 0; });
    }
    // Joined only after the block above has released mutex_, since the thread needs it to see
    // halted_ and leave its loop. In virtual time there is no thread to join.
    if (thread_.joinable()) thread_.join();
    return true;
}

void Timers::reset() {
    std::lock_guard guard(mutex_);
    timers_.clear();
    next_id_ = 1;
    started_ = false;
    halted_ = false;
    listener_ = nullptr;
}

Timers::Timer* Timers::find_locked(HTIMER timer, const char* operation) {
    auto it = timers_.find(timer);
    if (it == timers_.end()) {
        errors_.set(timer_error(operation, timer, "is not a registered timer"));
        return nullptr;
    }
    return &it->second;
}

HTIMER Timers::register_timer(TimerCallback routine) {
    if (routine == nullptr) {
        errors_.set("VOK_register_timer: no routine");
        return kNoTimer;
    }
    std::lock_guard guard(mutex_);
    if (!started_) {
        errors_.set("VOK_register_timer: the host is not started");
        return kNoTimer;
    }
    if (next_id_ == INT32_MAX) {
        errors_.set("VOK_register_timer: out of timer handles");
        return kNoTimer;
    }
    // Ids start at 1 and are not reused before reset(), which leaves 0 free to mean "no timer" in
    // in_routine_ and earliest_due_locked.
    HTIMER id = next_id_++;
    timers_[id].routine = routine;
    trace("VOK_register_timer -> %d", id);
    return id;
}

bool Timers::set_period(HTIMER timer, uint64_t microseconds) {
    // Zero is kept out because thread_main divides by the period, and advance would fire such a
    // timer forever at one instant.
    if (microseconds == 0) {
        errors_.set(timer_error("VOK_set_timer_period", timer, "cannot have a zero period"));
        return false;
    }
    std::lock_guard guard(mutex_);
    Timer* t = find_locked(timer, "VOK_set_timer_period");
    if (t == nullptr) return false;
    t->period_us = microseconds;
    // A new period counts from now, as if the timer had just been started.
    if (t->running) t->due_us = clock_.now_us() + microseconds;
    trace("timer %d: period %llu us", timer, static_cast<unsigned long long>(microseconds));
    changed_.notify_all();
    return true;
}

bool Timers::set_frequency(HTIMER timer, uint32_t per_second) {
    // The upper limit keeps the rounded period at 1 or more: 1000000 gives (2 + 1) / 2 = 1, while
    // 3000000 would give 0. For 44100 the result is (45 + 1) / 2 = 23.
    if (per_second == 0 || per_second > 1000000) {
        errors_.set(
            timer_error("VOK_set_timer_frequency", timer, "needs 1 to 1000000 calls per second"));
        return false;
    }
    // Rounded to the nearest microsecond.
    return set_period(timer, (2000000ull / per_second + 1) / 2);
}

bool Timers::start_timer(HTIMER timer) {
    std::lock_guard guard(mutex_);
    Timer* t = find_locked(timer, "VOK_start_timer");
    if (t == nullptr) return false;
    if (t->period_us == 0) {
        errors_.set(timer_error("VOK_start_timer", timer, "has no period or frequency"));
        return false;
    }
    // Starting a running timer again keeps its due time, so repeated calls cannot postpone the
    // routine.
    if (t->running) return true;
    t->running = true;
    t->due_us = clock_.now_us() + t->period_us;
    changed_.notify_all();
    return true;
}

void Timers::wait_for_routine_locked(std::unique_lock<std::mutex>& lock, HTIMER timer) {
    // A routine that stops or releases its own timer must not wait for itself.
    if (in_routine_ == timer && routine_thread_ == std::this_thread::get_id()) return;
    wait_lending_locked(lock, [&] { return in_routine_ != timer; });
}

bool Timers::stop_timer(HTIMER timer) {
    std::unique_lock lock(mutex_);
    Timer* t = find_locked(timer, "VOK_stop_timer");
    if (t == nullptr) return false;
    // Cleared before the wait, so the loops no longer pick this timer. The entry is not touched
    // after the wait, during which another thread may release it.
    t->running = false;
    changed_.notify_all();
    wait_for_routine_locked(lock, timer);
    return true;
}

bool Timers::release_timer(HTIMER timer) {
    std::unique_lock lock(mutex_);
    if (find_locked(timer, "VOK_release_timer_handle") == nullptr) return false;
    timers_.erase(timer);
    trace("VOK_release_timer_handle(%d)", timer);
    changed_.notify_all();
    wait_for_routine_locked(lock, timer);
    return true;
}

// The predicate runs with mutex_ held and must not call back into Timers.
int Timers::release_where(const std::function<bool(TimerCallback)>& owned) {
    std::unique_lock lock(mutex_);
    int released = 0;
    for (auto it = timers_.begin(); it != timers_.end();) {
        if (!owned(it->second.routine)) {
            ++it;
            continue;
        }
        HTIMER id = it->first;
        it = timers_.erase(it);
        ++released;
        wait_for_routine_locked(lock, id);
        it = timers_.upper_bound(id);  // the table may have changed while waiting
    }
    changed_.notify_all();
    return released;
}

HTIMER Timers::earliest_due_locked(uint64_t limit) const {
    HTIMER best = 0;
    uint64_t best_due = 0;
    for (const auto& [id, t] : timers_) {
        if (!t.running || t.due_us > limit) continue;
        // The map runs in id order, so the strict comparison leaves a tie with the timer
        // registered first.
        if (best == 0 || t.due_us < best_due) {
            best = id;
            best_due = t.due_us;
        }
    }
    return best;
}

void Timers::fire_locked(std::unique_lock<std::mutex>& lock, HTIMER timer) {
    // Copied while locked: the timer may be released during the call, and its entry is not used
    // again here.
    TimerCallback routine = timers_.at(timer).routine;
    in_routine_ = timer;
    routine_thread_ = std::this_thread::get_id();
    lock.unlock();
    ++routines_on_this_thread;
    routine(0);
    --routines_on_this_thread;
    lock.lock();
    // Before anyone can see the routine has returned, so a lender finds its lock kept for it.
    host_lock_.end_loan();
    in_routine_ = 0;
    changed_.notify_all();
}

bool Timers::advance(uint64_t microseconds) {
    if (clock_.mode() != ClockMode::Virtual) {
        errors_.set("zau_advance: the host runs in real time");
        return false;
    }
    if (in_routine()) {
        errors_.set("zau_advance: not allowed from inside a timer routine");
        return false;
    }
    // mutex_ is dropped around the listener and the routines, so it alone would let two advances
    // interleave. Taken after the in_routine() check, because a routine of this advance would
    // block on it.
    std::lock_guard one_at_a_time(advance_mutex_);
    std::unique_lock lock(mutex_);
    if (!started_ || halted_) {
        errors_.set("zau_advance: the host is not started");
        return false;
    }
    const uint64_t target = clock_.now_us() + microseconds;
    while (!halted_) {
        HTIMER next = earliest_due_locked(target);
        // Time moves from one due time to the next, then to the target. With a period of 3000 us
        // started at 0, advancing 10000 stops at 3000, 6000, 9000 and finally 10000, where only
        // the listener is called.
        const uint64_t step_to = next != 0 ? timers_.at(next).due_us : target;
        clock_.advance_to(step_to);
        if (listener_) {
            lock.unlock();
            listener_(clock_.now_us());
            lock.lock();
        }
        if (next == 0) break;
        // The listener ran unlocked: the timer may have been stopped or moved meanwhile.
        auto it = timers_.find(next);
        if (it == timers_.end() || !it->second.running || it->second.due_us > clock_.now_us()) {
            continue;
        }
        // Re-armed from the old due time to keep the rhythm, and before the call, so a period or
        // stop the routine sets itself is not overwritten.
        it->second.due_us += it->second.period_us;
        fire_locked(lock, next);
    }
    return true;
}

void Timers::thread_main() {
#if defined(_WIN32)
    // Windows wakes a waiting thread on its 15.6 ms tick unless asked for 1 ms while this runs.
    struct Resolution {
        Resolution() { timeBeginPeriod(1); }
        ~Resolution() { timeEndPeriod(1); }
    } resolution;
#endif
    std::unique_lock lock(mutex_);
    uint64_t next_listener_us = 0;
    while (!halted_) {
        uint64_t now = clock_.now_us();
        if (listener_ && now >= next_listener_us) {
            lock.unlock();
            const bool wanted = listener_(now);
            lock.lock();
            // Counted from its return, so a slow listener cannot starve the routines.
            now = clock_.now_us();
            next_listener_us = now + (wanted ? kListenerIntervalUs : kIdleListenerIntervalUs);
            if (halted_) break;
        }
        if (HTIMER next = earliest_due_locked(now); next != 0) {
            Timer& t = timers_.at(next);
            // A routine that overran skips the periods it missed instead of running in a burst.
            t.due_us += t.period_us;
            // Moves to the first multiple of the period strictly after now. With period 1000, due
            // 5000 and now 8300, due becomes 6000, then gains 2000 + 1000 and lands on 9000.
            if (t.due_us <= now)
                t.due_us += (now - t.due_us) / t.period_us * t.period_us + t.period_us;
            fire_locked(lock, next);
            continue;
        }
        uint64_t wake = listener_ ? next_listener_us : UINT64_MAX;
        for (const auto& [id, t] : timers_) {
            if (t.running && t.due_us < wake) wake = t.due_us;
        }
        // Without a listener or a running timer there is no time to wake at; a start or a halt
        // signals changed_.
        if (wake == UINT64_MAX) {
            changed_.wait(lock);
        } else {
            // The subtraction cannot wrap: timers due by now were handled above, and
            // next_listener_us lies ahead. Waking early is harmless, as the loop works everything
            // out again.
            changed_.wait_for(lock, std::chrono::microseconds(wake - now));
        }
    }
}

int Timers::count() const {
    std::lock_guard guard(mutex_);
    return static_cast<int>(timers_.size());
}

bool Timers::in_routine() const {
    return routines_on_this_thread > 0;
}

}  // namespace zau
