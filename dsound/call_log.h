// What reached the device: recorded for tests when asked, traced to stderr when ZAU_DSOUND_TRACE
// is set. Guarded by the device lock.
#pragma once

#include <string>
#include <vector>

#include "dsound/device.h"

namespace dsound {

class CallLog {
public:
    CallLog();

    // Whether the arguments of a call need to be formatted at all.
    bool active() const { return recording_ || tracing_; }
    void record(const void* object, const char* method, std::string args, HRESULT result,
                std::string reason);

    void set_recording(bool on) { recording_ = on; }
    void clear() { calls_.clear(); }
    const std::vector<Call>& calls() const { return calls_; }

private:
    bool recording_ = false;
    bool tracing_ = false;
    std::vector<Call> calls_;
};

// Argument texts shared by the objects.
std::string apply_text(DWORD apply);
std::string float_text(float value);
std::string vector_text(float x, float y, float z);
std::string hex_text(DWORD value);
std::string iid_text(const GUID& iid);

}  // namespace dsound
