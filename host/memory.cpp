/*
 * Hands out malloc blocks and records each in a set under one mutex, so a block is freed only
 * while the set still holds it and shutdown can return the rest.
 */
#include "host/memory.h"

#include <cstdlib>

#include "host/trace.h"

namespace zau {

Memory::~Memory() {
    free_all();
}

void* Memory::allocate(uint32_t bytes) {
    std::lock_guard guard(mutex_);
    // After fail_nth(2) the first call counts down to 1 and succeeds, the second reaches 0 and
    // fails, and later calls skip the countdown.
    if (fail_countdown_ != 0 && --fail_countdown_ == 0) {
        trace("VOK_mem_alloc_lock(%u): injected failure", bytes);
        return nullptr;
    }
    // A zero-byte request still gets a distinct block, so it can be freed like any other.
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block == nullptr) return nullptr;
    live_.insert(block);
    return block;
}

bool Memory::free(void* block) {
    std::lock_guard guard(mutex_);
    // Erasing first keeps an unknown or already freed pointer from reaching std::free.
    if (live_.erase(block) == 0) return false;
    std::free(block);
    return true;
}

void Memory::fail_nth(uint32_t nth) {
    std::lock_guard guard(mutex_);
    fail_countdown_ = nth;
}

int32_t Memory::live_blocks() const {
    std::lock_guard guard(mutex_);
    return static_cast<int32_t>(live_.size());
}

int32_t Memory::free_all() {
    std::lock_guard guard(mutex_);
    auto count = static_cast<int32_t>(live_.size());
    for (void* block : live_)
        std::free(block);
    live_.clear();
    fail_countdown_ = 0;
    return count;
}

}  // namespace zau
