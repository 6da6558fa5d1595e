// The one re-entrant host lock a module brackets its DirectSound calls with.
//
// Its holder may lend it, whole, to one other thread for as long as it waits for that thread:
// the timers do so when the holder stops a timer whose routine runs on another thread, so that a
// routine waiting for the lock can finish instead of deadlocking against its stopper. While lent,
// no third thread can have it; the holder gets it back, at the depth it had, when the routine has
// returned.
//
// Lock order: the timers' table lock is taken before this lock's own state, never after; nothing
// else is taken while that state is held.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

namespace zau {

class GlobalLock {
public:
    void lock();
    // False (and nothing unlocked) when the calling thread does not hold the lock.
    bool unlock();

    // Lends the lock to `borrower` when the calling thread holds it; returns the depth lent, 0
    // (nothing lent) when the caller does not hold it.
    int lend(std::thread::id borrower);
    // On a borrower's thread, when what its lender waits for is over: from now on the lock, once
    // free, is kept for the lender. Nothing when no loan to this thread is open.
    void end_loan();
    // The lender takes its lock back at `depth` once the borrower has let go (nothing for 0).
    void take_back(int depth);

private:
    std::mutex mutex_;
    std::condition_variable released_;
    std::thread::id owner_;         // guarded by mutex_; none while free
    int depth_ = 0;                 // guarded by mutex_
    std::thread::id reserved_for_;  // guarded by mutex_; while lent, the only thread let in
    std::thread::id lender_;        // guarded by mutex_
    // Threads in a wait on released_, guarded by mutex_: an unlock with none skips the notify.
    int waiting_ = 0;

    template <typename Ready>
    void wait_until(std::unique_lock<std::mutex>& guard, Ready ready);
};

}  // namespace zau
