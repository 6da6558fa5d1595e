// Bytes the process holds from its allocator, for tests that show memory flat over many cycles.
// The sanitizers bring allocators of their own, which glibc's figures do not see.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZAU_HEAP_FROM_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZAU_HEAP_FROM_SANITIZER 1
#endif
#endif

#ifdef ZAU_HEAP_FROM_SANITIZER
// The sanitizer runtimes' own; not every compiler ships the header that declares it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace heap {

inline size_t in_use() {
#ifdef ZAU_HEAP_FROM_SANITIZER
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;  // large blocks are mapped on their own
#endif
}

// What the heap grew by over `cycles` repetitions of `cycle`, after `warm_up` ones that fill
// whatever bounded stores the cycle uses; negative when it shrank.
template <class Cycle>
long long growth(int warm_up, int cycles, Cycle&& cycle) {
    for (int i = 0; i < warm_up; ++i)
        cycle(i);
    const size_t before = in_use();
    for (int i = 0; i < cycles; ++i)
        cycle(warm_up + i);
    return static_cast<long long>(in_use()) - static_cast<long long>(before);
}

}  // namespace heap
