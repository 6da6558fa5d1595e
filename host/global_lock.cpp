#include "host/global_lock.h"

namespace zau {

namespace {

// Unlocking a std::recursive_mutex the thread does not own is undefined, so each thread counts
// what it holds. There is one GlobalLock per process, so one counter per thread is enough.
thread_local int held_by_this_thread = 0;

}  // namespace

void GlobalLock::lock() {
    mutex_.lock();
    ++held_by_this_thread;
}

bool GlobalLock::unlock() {
    if (held_by_this_thread == 0) return false;
    --held_by_this_thread;
    mutex_.unlock();
    return true;
}

}  // namespace zau
