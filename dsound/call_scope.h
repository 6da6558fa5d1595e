// The frame of every COM method: the device lock, a pending injected result, a call on an object
// the client has already released, and the record of the call.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "platform/dsound_api.h"

namespace dsound {

class DeviceImpl;

class CallScope {
public:
    CallScope(DeviceImpl& device, const void* object, const char* method);
    ~CallScope();
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

    // Formats the arguments only when someone records or traces.
    template <class Format>
    void args(Format&& format) {
        if (active_) args_ = format();
    }

    // A result the method returns at once: DSERR_INVALIDCALL on an object already released (and
    // the misuse noted), or a result injected for this object and method.
    std::optional<HRESULT> prologue(bool alive);

    HRESULT done(HRESULT result) {
        result_ = result;
        return result;
    }

private:
    std::unique_lock<std::recursive_mutex> lock_;
    DeviceImpl& device_;
    const void* object_;
    const char* method_;
    bool active_;
    std::string args_;
    HRESULT result_ = DS_OK;
};

}  // namespace dsound
