// Lock and Unlock arithmetic of one ring, shared by secondary buffers and a primary buffer that
// is written directly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dsound_api.h"

namespace dsound {

class CallScope;

struct LockedRegion {
    uint8_t* region1;
    DWORD bytes1;
    uint8_t* region2;
    DWORD bytes2;
};

// The regions of `bytes` from `offset` (both already resolved from the flags) in a ring of
// `size` bytes at `ring`; without a second region wanted, the part up to the ring's end only.
// DS_OK, or the call refused with DSERR_INVALIDPARAM for a request that does not lie in the ring.
HRESULT lock_regions(CallScope& call, uint8_t* ring, uint32_t size, DWORD offset, DWORD bytes,
                     bool second_wanted, LockedRegion& out);

// Unlock must name the very regions one Lock gave, with no more bytes than it gave.
// DS_OK (the lock forgotten), or the call refused with DSERR_INVALIDPARAM.
HRESULT unlock_regions(CallScope& call, std::vector<LockedRegion>& locks, const void* region1,
                       DWORD bytes1, const void* region2, DWORD bytes2);

// "null", the offset in the ring, or "foreign": how the call record shows a region.
std::string region_text(const void* region, const std::vector<uint8_t>* ring);

}  // namespace dsound
