// A lock on one 32-bit word of a provider's state, taken in one-millisecond waits. For the short
// sections where the host's lock may be off and a mutex would not fit the plain records.
#pragma once

#include <cstdint>

#include "platform/os.h"

class WordLock {
public:
    explicit WordLock(int32_t& word) : word_(word) {
        while (platform::atomic_fetch_add(&word_, 1) != 0) {
            platform::atomic_fetch_add(&word_, -1);
            platform::sleep_one_ms();
        }
    }
    ~WordLock() { platform::atomic_fetch_add(&word_, -1); }
    WordLock(const WordLock&) = delete;
    WordLock& operator=(const WordLock&) = delete;

private:
    int32_t& word_;
};
