// The frame of every COM method: the device lock, a pending injected result, a call on an object
// the client has already released, and the record of the call. While nothing records, traces or
// injects, a call costs the lock and two flag tests: no string is built and nothing allocated.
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
    std::optional<HRESULT> prologue(bool alive) {
        if (alive && !injecting_) return std::nullopt;
        return checked_prologue(alive);
    }

    HRESULT done(HRESULT result) {
        result_ = result;
        return result;
    }

    // Done, with a note for the trace (why the output did not follow a change, say); none when
    // `why` is empty.
    HRESULT done(HRESULT result, const std::string& why) {
        if (active_) reason_ = why;
        return done(result);
    }

    // A refusal, with the values that broke the rule for the trace: formatted only when someone
    // records or traces, as in "write cursor 40000 >= buffer length 32768".
    HRESULT refuse(HRESULT result, const char* why, ...) __attribute__((format(printf, 3, 4)));

private:
    std::unique_lock<std::recursive_mutex> lock_;
    DeviceImpl& device_;
    const void* object_;
    const char* method_;
    bool active_;     // recording or tracing
    bool injecting_;  // some result is injected, for whatever object and method
    std::string args_;
    std::string reason_;
    HRESULT result_ = DS_OK;

    std::optional<HRESULT> checked_prologue(bool alive);
    void record();
};

}  // namespace dsound
