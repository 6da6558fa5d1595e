// The one re-entrant host lock a module brackets its DirectSound calls with.
#pragma once

#include <mutex>

namespace zau {

class GlobalLock {
public:
    void lock();
    // False (and nothing unlocked) when the calling thread does not hold the lock.
    bool unlock();
    // How many times the calling thread holds the lock.
    int depth() const;

private:
    std::recursive_mutex mutex_;
};

}  // namespace zau
