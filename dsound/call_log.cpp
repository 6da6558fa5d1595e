/*
 * Writes each finished call to stderr, to a list in memory, to both or to neither, and turns
 * argument values into the text used there. CallScope formats arguments only while the log is
 * active and passes them to record when the call ends. The text functions touch no shared state;
 * record and the list rely on the caller holding the device lock.
 */
#include "dsound/call_log.h"

#include <cstdio>
#include <cstdlib>

namespace dsound {

// The variable only has to exist, so a value of "0" turns tracing on too. It is read once, when
// the log is made.
CallLog::CallLog() : tracing_(std::getenv("ZAU_DSOUND_TRACE") != nullptr) {}

void CallLog::record(const void* object, const char* method, std::string args, HRESULT result,
                     std::string reason) {
    if (tracing_) {
        std::fprintf(stderr, "dsound %p %s(%s) = 0x%08X%s%s\n", object, method, args.c_str(),
                     static_cast<unsigned>(result), reason.empty() ? "" : ": ", reason.c_str());
    }
    // Must follow the trace: the strings are moved into the list here and would print empty
    // afterwards.
    if (recording_) {
        calls_.push_back(Call{object, method, std::move(args), result, std::move(reason)});
    }
}

std::string apply_text(DWORD apply) {
    if (apply == DS3D_IMMEDIATE) return "IMMEDIATE";
    if (apply == DS3D_DEFERRED) return "DEFERRED";
    // Any other value is shown in decimal, so a client's bad apply word of 7 appears as "7".
    return std::to_string(apply);
}

std::string float_text(float value) {
    char text[32];
    // %g keeps six significant digits and drops trailing zeros: 1.0f gives "1", 0.25f gives
    // "0.25".
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

std::string vector_text(float x, float y, float z) {
    return float_text(x) + ", " + float_text(y) + ", " + float_text(z);
}

std::string hex_text(DWORD value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
    return text;
}

std::string iid_text(const GUID& iid) {
    if (iid == IID_IUnknown) return "IID_IUnknown";
    if (iid == IID_IDirectSound) return "IID_IDirectSound";
    if (iid == IID_IDirectSoundBuffer) return "IID_IDirectSoundBuffer";
    if (iid == IID_IDirectSound3DBuffer) return "IID_IDirectSound3DBuffer";
    if (iid == IID_IDirectSound3DListener) return "IID_IDirectSound3DListener";
    if (iid == IID_IDirectSound8) return "IID_IDirectSound8";
    if (iid == IID_IDirectSoundBuffer8) return "IID_IDirectSoundBuffer8";
    if (iid == IID_IDirectSoundNotify) return "IID_IDirectSoundNotify";
    if (iid == IID_IKsPropertySet) return "IID_IKsPropertySet";
    char text[48];
    // Ids without a name above take the braced form of 38 characters, which fits the array with
    // its terminator.
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(iid.Data1), iid.Data2, iid.Data3, iid.Data4[0],
                  iid.Data4[1], iid.Data4[2], iid.Data4[3], iid.Data4[4], iid.Data4[5],
                  iid.Data4[6], iid.Data4[7]);
    return text;
}

}  // namespace dsound
