// Fault injection for tests.
#include "dsound/device_impl.h"

namespace dsound {

void DeviceImpl::fail_create_buffer(uint32_t nth) {
    std::lock_guard lock(mutex_);
    fail_create_nth_ = nth;
}

void DeviceImpl::fail_query_3d_buffer(uint32_t nth) {
    std::lock_guard lock(mutex_);
    fail_query_3d_nth_ = nth;
}

// Counts down by one on each call while armed and answers true just once. Armed with 3, two calls
// answer false, the third brings the count to 0 and answers true, and later calls find 0 and stay
// false. It takes no lock itself, though the count is written under mutex_.
bool DeviceImpl::take_query_3d_fault() {
    if (fail_query_3d_nth_ == 0) return false;
    return --fail_query_3d_nth_ == 0;
}

void DeviceImpl::fail_get_caps(bool fail) {
    std::lock_guard lock(mutex_);
    fail_caps_ = fail;
}

void DeviceImpl::refuse_listener(bool refuse) {
    std::lock_guard lock(mutex_);
    refuse_listener_ = refuse;
}

void DeviceImpl::set_hw3d_counts(DWORD max_all, DWORD free_all) {
    std::lock_guard lock(mutex_);
    hw_max_ = max_all;
    // What GetCaps reports as free must be what can really be created: never more than the
    // voices our own buffers leave.
    const DWORD in_use = hardware_in_use();
    // The comparison keeps the unsigned subtraction from wrapping when more voices are in use than
    // the new maximum.
    const DWORD really_free = max_all > in_use ? max_all - in_use : 0;
    // With max_all 32, 10 in use and free_all 8, 22 could be free, so 14 count as taken elsewhere.
    // A free_all of 40 is cut to 22 and leaves 0 elsewhere.
    hw_elsewhere_ = really_free - std::min(free_all, really_free);
}

void DeviceImpl::lose_buffer(IDirectSoundBuffer* buffer) {
    std::lock_guard lock(mutex_);
    SoundBuffer* found = find_buffer(buffer);
    if (found != nullptr && found->alive()) found->lose();
}

void DeviceImpl::lose_all_buffers() {
    std::lock_guard lock(mutex_);
    for (auto& buffer : live_)
        buffer->lose();
}

void DeviceImpl::inject_result(const void* object, const std::string& method, uint32_t count,
                               HRESULT result) {
    std::lock_guard lock(mutex_);
    // A stored count of 0 would wrap when take_injection decrements it before testing.
    if (count == 0) return;
    injections_.push_back(Injection{object, method, count, result});
}

// The oldest matching entry answers first, so two injections for one object and method are used up
// in the order they were added.
std::optional<HRESULT> DeviceImpl::take_injection(const void* object, const char* method) {
    if (injections_.empty()) return std::nullopt;
    for (auto it = injections_.begin(); it != injections_.end(); ++it) {
        if (it->object != object || it->method != method) continue;
        const HRESULT result = it->result;
        // The result is copied out beforehand because erasing destroys the entry. Returning
        // straight after means the invalidated iterator is not used again.
        if (--it->count == 0) injections_.erase(it);
        return result;
    }
    return std::nullopt;
}

}  // namespace dsound
