// The audit: which interfaces are still referenced, what a client did wrong, what it called.
#include "dsound/device_impl.h"

namespace dsound {

// Holds mutex_ for the whole walk, so the list is one consistent picture of the device, the
// primary and the buffers. Each interface is counted by itself and listed only while its count is
// above zero: a buffer whose own interface is released but whose notify interface is still held
// gives just a "notify" entry.
std::vector<LiveObject> DeviceImpl::live_objects() const {
    std::lock_guard lock(mutex_);
    std::vector<LiveObject> live;
    if (refs_ > 0) live.push_back({"device", static_cast<const IDirectSound*>(this), refs_});
    if (unknown_.refs_ > 0) live.push_back({"device unknown", &unknown_, unknown_.refs_});
    if (primary_) {
        if (primary_->references() > 0) {
            live.push_back({"primary", primary_->buffer_interface(), primary_->references()});
        }
        if (primary_->listener_references() > 0) {
            live.push_back(
                {"listener", primary_->listener_interface(), primary_->listener_references()});
        }
        if (primary_->property_set_references() > 0) {
            live.push_back({"primary property set", primary_->property_set_interface(),
                            primary_->property_set_references()});
        }
    }
    // One buffer can add up to four entries, and one with no references left adds none.
    for (const auto& buffer : live_) {
        if (buffer->references() > 0) {
            live.push_back({"buffer", buffer->buffer_interface(), buffer->references()});
        }
        if (buffer->references3d() > 0) {
            live.push_back({"buffer3d", buffer->buffer3d_interface(), buffer->references3d()});
        }
        if (buffer->notify_references() > 0) {
            live.push_back({"notify", buffer->notify_interface(), buffer->notify_references()});
        }
        if (buffer->property_set_references() > 0) {
            live.push_back({"property set", buffer->property_set_interface(),
                            buffer->property_set_references()});
        }
    }
    return live;
}

// Takes no lock, though misuses() reads the same vector under mutex_: a call is covered only when
// its caller already holds the mutex.
void DeviceImpl::note_misuse(std::string text) {
    misuses_.push_back(std::move(text));
}

// The copy is made before the lock is released, so later notes don't change it.
std::vector<std::string> DeviceImpl::misuses() const {
    std::lock_guard lock(mutex_);
    return misuses_;
}

std::vector<Call> DeviceImpl::calls() const {
    std::lock_guard lock(mutex_);
    return log_.calls();
}

void DeviceImpl::record_calls(bool on) {
    std::lock_guard lock(mutex_);
    log_.set_recording(on);
}

// Empties the call log only; the noted misuses stay.
void DeviceImpl::clear_calls() {
    std::lock_guard lock(mutex_);
    log_.clear();
}

}  // namespace dsound
