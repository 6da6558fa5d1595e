#include "dsound/call_scope.h"

#include <cstdarg>
#include <cstdio>

#include "dsound/device_impl.h"

namespace dsound {

CallScope::CallScope(DeviceImpl& device, const void* object, const char* method)
    : lock_(device.mutex()),
      device_(device),
      object_(object),
      method_(method),
      active_(device.log().active()),
      injecting_(device.injecting() || device.disconnected()) {
    ++device.call_depth_;
}

CallScope::~CallScope() {
    if (active_) record();
    // Released buffers and a device its client owns go once no call of the device is still
    // running on this thread (the only one that can run a call: it holds the lock); the device
    // goes with the client's last reference, outside its lock.
    const bool outermost = --device_.call_depth_ == 0;
    if (outermost && device_.trim_due_) device_.forget_released();
    const bool last = outermost && device_.may_go();
    // One call claims the disconnect: calls fail from this moment.
    const bool disconnect = outermost && !last && device_.disconnect_due_ && !device_.disconnected_;
    if (disconnect) device_.disconnected_ = true;
    lock_.unlock();
    if (last) delete &device_;
    if (disconnect) device_.disconnect();
}

HRESULT CallScope::refuse(HRESULT result, const char* why, ...) {
    if (active_) {
        char text[160];
        va_list values;
        va_start(values, why);
        std::vsnprintf(text, sizeof text, why, values);
        va_end(values);
        reason_ = text;
    }
    return done(result);
}

void CallScope::record() {
    device_.log().record(object_, method_, std::move(args_), result_, std::move(reason_));
}

std::optional<HRESULT> CallScope::checked_prologue(bool alive) {
    if (!alive) {
        device_.note_misuse(std::string(method_) + " on a released object");
        return done(DSERR_INVALIDCALL);
    }
    // A buffer left over from a device its client released is inert.
    if (device_.disconnected()) return done(DSERR_INVALIDCALL);
    if (auto injected = device_.take_injection(object_, method_)) return done(*injected);
    return std::nullopt;
}

}  // namespace dsound
