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
      injecting_(device.injecting()) {
    ++device.call_depth_;
}

CallScope::~CallScope() {
    if (active_) record();
    // A device its client owns goes with the client's last reference, once no call of it is
    // still running on this thread, and outside its lock.
    const bool last = --device_.call_depth_ == 0 && device_.client_owned_ && device_.unreferenced();
    lock_.unlock();
    if (last) delete &device_;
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
    if (auto injected = device_.take_injection(object_, method_)) return done(*injected);
    return std::nullopt;
}

}  // namespace dsound
