/*
 * Keeps stop events apart from offset events and turns each advance of the play cursor into one or
 * two half-open spans of the ring. The offsets are sorted once in set(), so a span finds its first
 * event by binary search and walks on from there.
 */
#include "dsound/notifier.h"

#include <algorithm>

namespace dsound {

void Notifier::set(const DSBPOSITIONNOTIFY* positions, DWORD count) {
    // A new set replaces the old one, and a count of 0 leaves no notifications.
    at_offsets_.clear();
    at_stop_.clear();
    for (DWORD i = 0; i < count; ++i) {
        if (positions[i].dwOffset == DSBPN_OFFSETSTOP) {
            at_stop_.push_back(positions[i].hEventNotify);
        } else {
            at_offsets_.push_back(positions[i]);
        }
    }
    std::stable_sort(at_offsets_.begin(), at_offsets_.end(),
                     [](const DSBPOSITIONNOTIFY& a, const DSBPOSITIONNOTIFY& b) {
                         return a.dwOffset < b.dwOffset;
                     });
}

void Notifier::fire_between(uint32_t begin, uint32_t end) {
    auto it = std::lower_bound(
        at_offsets_.begin(), at_offsets_.end(), begin,
        [](const DSBPOSITIONNOTIFY& p, uint32_t offset) { return p.dwOffset < offset; });
    for (; it != at_offsets_.end() && it->dwOffset < end; ++it)
        signal_.signal(it->hEventNotify);
}

void Notifier::played(uint32_t from, uint32_t bytes, uint32_t size) {
    if (at_offsets_.empty() || bytes == 0 || size == 0) return;
    bytes = std::min(bytes, size);  // a whole lap passes each offset once
    // The sum is 64-bit so that it cannot wrap around.
    const uint64_t end = uint64_t{from} + bytes;
    if (end <= size) {
        fire_between(from, static_cast<uint32_t>(end));
        return;
    }
    // From 900, 300 bytes in a ring of 1000 cover [900, 1000) and then [0, 200).
    fire_between(from, size);
    fire_between(0, static_cast<uint32_t>(end - size));
}

void Notifier::stopped() {
    for (HANDLE event : at_stop_)
        signal_.signal(event);
}

}  // namespace dsound
