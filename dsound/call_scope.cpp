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
      injecting_(device.injecting()) {}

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
