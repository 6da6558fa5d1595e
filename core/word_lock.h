// A lock on one 32-bit word of a provider's state, taken in one-millisecond waits. For the short
// sections where the host's lock may be off and a mutex would not fit the plain records. The
// word counts those trying: 0 is free, and a taker that does not find it 0 backs out.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/os.h"

// Never waits.
inline bool TryWordLock(int32_t& word) {
    if (std::atomic_ref<int32_t>(word).fetch_add(1) == 0) return true;
    std::atomic_ref<int32_t>(word).fetch_sub(1);
    return false;
}

// Waits in one-millisecond sleeps.
inline void TakeWordLock(int32_t& word) {
    while (!TryWordLock(word))
        platform::sleep_one_ms();
}

inline void ReleaseWordLock(int32_t& word) {
    std::atomic_ref<int32_t>(word).fetch_sub(1);
}

class WordLock {
public:
    explicit WordLock(int32_t& word) : word_(word) { TakeWordLock(word_); }
    ~WordLock() { ReleaseWordLock(word_); }
    WordLock(const WordLock&) = delete;
    WordLock& operator=(const WordLock&) = delete;

private:
    int32_t& word_;
};
