// The one re-entrant host lock a module brackets its DirectSound calls with.
#pragma once

#include <mutex>

namespace zau {

class GlobalLock {
public:
    void lock();
    // False (and nothing unlocked) when the calling thread does not hold the lock.
    bool unlock();

private:
    std::recursive_mutex mutex_;
};

}  // namespace zau
