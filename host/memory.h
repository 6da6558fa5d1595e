// Memory handed to modules: every block is counted so tests can see leaks, and the nth next
// allocation can be made to fail.
#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_set>

namespace zau {

class Memory {
public:
    ~Memory();

    // Null when the allocation fails or was told to fail.
    void* allocate(uint32_t bytes);
    // False for a block this allocator does not hold (never given out, or already freed).
    bool free(void* block);

    // 0: no allocation fails; n: the nth next one does, once.
    void fail_nth(uint32_t nth);
    int32_t live_blocks() const;

    // Returns every block still held; for host shutdown, when no module can use them any more.
    // The count of blocks returned.
    int32_t free_all();

private:
    mutable std::mutex mutex_;
    std::unordered_set<void*> live_;  // guarded by mutex_
    uint32_t fail_countdown_ = 0;     // guarded by mutex_
};

}  // namespace zau
