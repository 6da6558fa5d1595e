/*
 * Cuts a lock request on a circular buffer into one or two linear spans, finds the lock that an
 * unlock names, and words a region's address for the call record. lock_regions only fills `out`;
 * the list that unlock_regions searches is kept by the caller. Both check the whole request before
 * changing anything, so a refused call leaves `out` and `locks` as they were.
 */
#include "dsound/lock_regions.h"

#include <algorithm>
#include <string>

#include "dsound/call_scope.h"

namespace dsound {

HRESULT lock_regions(CallScope& call, uint8_t* ring, uint32_t size, DWORD offset, DWORD bytes,
                     bool second_wanted, LockedRegion& out) {
    if (offset >= size) {
        return call.refuse(DSERR_INVALIDPARAM, "offset %u >= buffer length %u", unsigned(offset),
                           unsigned(size));
    }
    // With no more than `size` bytes, the wrapped part ends at or before `offset`, so the two
    // regions cannot overlap.
    if (bytes == 0 || bytes > size) {
        return call.refuse(DSERR_INVALIDPARAM, "lock of %u bytes in a buffer of %u",
                           unsigned(bytes), unsigned(size));
    }
    // In a ring of 1000 bytes, 300 bytes from offset 900 give 100 bytes at 900 and 200 at the
    // start.
    const DWORD first = std::min<DWORD>(bytes, size - offset);
    const DWORD second = second_wanted ? bytes - first : 0;
    out = {ring + offset, first, second > 0 ? ring : nullptr, second};
    return DS_OK;
}

HRESULT unlock_regions(CallScope& call, std::vector<LockedRegion>& locks, const void* region1,
                       DWORD bytes1, const void* region2, DWORD bytes2) {
    // Both pointers have to match: a lock that did not wrap is found with a null second region.
    auto it = std::find_if(locks.begin(), locks.end(), [&](const LockedRegion& l) {
        return l.region1 == region1 && l.region2 == region2;
    });
    if (it == locks.end()) {
        return call.refuse(DSERR_INVALIDPARAM, "no lock handed out that region");
    }
    if (bytes1 > it->bytes1 || bytes2 > it->bytes2) {
        return call.refuse(DSERR_INVALIDPARAM, "unlock of %u + %u bytes, locked %u + %u",
                           unsigned(bytes1), unsigned(bytes2), unsigned(it->bytes1),
                           unsigned(it->bytes2));
    }
    locks.erase(it);
    return DS_OK;
}

std::string region_text(const void* region, const std::vector<uint8_t>* ring) {
    if (region == nullptr) return "null";
    const auto* p = static_cast<const uint8_t*>(region);
    // The end is exclusive, so a pointer just past the last byte is "foreign".
    if (ring != nullptr && p >= ring->data() && p < ring->data() + ring->size()) {
        return std::to_string(p - ring->data());
    }
    return "foreign";
}

}  // namespace dsound
