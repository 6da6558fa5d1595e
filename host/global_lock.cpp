/*
 * Counts one thread's nested holds under a short-lived internal mutex and lets waiting threads
 * sleep on released_. A loan runs lend(), then end_loan() on the borrower, then take_back() with
 * the depth lend() returned; reserved_for_ names who may enter next and moves from borrower to
 * lender on the way.
 */
#include "host/global_lock.h"

namespace zau {

template <typename Ready>
void GlobalLock::wait_until(std::unique_lock<std::mutex>& guard, Ready ready) {
    while (!ready()) {
        ++waiting_;
        released_.wait(guard);
        --waiting_;
    }
}

void GlobalLock::lock() {
    const std::thread::id me = std::this_thread::get_id();
    std::unique_lock guard(mutex_);
    if (owner_ == me) {
        ++depth_;
        return;
    }
    wait_until(guard, [&] {
        return depth_ == 0 && (reserved_for_ == std::thread::id() || reserved_for_ == me);
    });
    owner_ = me;
    depth_ = 1;
}

bool GlobalLock::unlock() {
    std::lock_guard guard(mutex_);
    if (owner_ != std::this_thread::get_id()) return false;
    // After two lock() calls the first unlock() leaves depth 1 and the lock still held; only the
    // second frees it.
    if (--depth_ == 0) {
        owner_ = std::thread::id();
        if (waiting_ > 0) released_.notify_all();
    }
    return true;
}

int GlobalLock::lend(std::thread::id borrower) {
    std::lock_guard guard(mutex_);
    const std::thread::id me = std::this_thread::get_id();
    if (owner_ != me || borrower == me) return 0;
    const int depth = depth_;
    owner_ = std::thread::id();
    depth_ = 0;
    reserved_for_ = borrower;
    lender_ = me;
    released_.notify_all();
    return depth;
}

void GlobalLock::end_loan() {
    std::lock_guard guard(mutex_);
    if (reserved_for_ != std::this_thread::get_id()) return;
    // The borrower may still own the lock here; turning the reservation round only keeps third
    // threads from getting in before the lender.
    reserved_for_ = lender_;
    released_.notify_all();
}

void GlobalLock::take_back(int depth) {
    if (depth == 0) return;
    const std::thread::id me = std::this_thread::get_id();
    std::unique_lock guard(mutex_);
    // A borrower that ended its loan without letting go is waited for: the lock is never shared.
    wait_until(guard, [&] { return depth_ == 0 && reserved_for_ == me; });
    owner_ = me;
    depth_ = depth;
    reserved_for_ = std::thread::id();
    lender_ = std::thread::id();
}

}  // namespace zau
