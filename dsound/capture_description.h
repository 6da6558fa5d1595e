// The checks of a capture buffer's description, with DirectSound's results.
#pragma once

#include <cstddef>
#include <string>

#include "platform/dsound_api.h"

namespace dsound {

// The description sizes taken: the current one and DirectX 7's, which ends before dwFXCount.
inline constexpr DWORD kCaptureDescSize = sizeof(DSCBUFFERDESC);
inline constexpr DWORD kOldCaptureDescSize = offsetof(DSCBUFFERDESC, dwFXCount);

// DS_OK, or DSERR_INVALIDPARAM for a malformed description (size, flags, no format, no bytes,
// effects without DSCBCAPS_CTRLFX or CTRLFX without `version8`), DSERR_BADFORMAT for a format
// no capture device takes (other than PCM of 8, 16, 24 or 32 bits or 32-bit floats, mono or
// stereo),
// DSERR_FXUNAVAILABLE when effects are asked for. The broken rule goes to `why`.
HRESULT check_capture_description(const DSCBUFFERDESC* desc, bool version8, std::string* why);

// The buffer's size: whole blocks, rounded down.
DWORD capture_buffer_bytes(const DSCBUFFERDESC& desc);

}  // namespace dsound
