// Capture through OpenAL Soft's capture devices (ALC_EXT_CAPTURE): one OpenAL capture device
// opened per capture buffer, in the buffer's own format, read as the device delivers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dsound/capture_source.h"

namespace dsound {

// The capture devices OpenAL Soft offers on this machine (ALC_CAPTURE_DEVICE_SPECIFIER), its
// default first.
std::vector<std::string> openal_capture_devices();

// A driver on the capture device of that name ("": OpenAL Soft's default). A format the device
// will not open is DSERR_BADFORMAT while the device opens at 44.1 kHz 16-bit mono, and
// DSERR_NODRIVER when it does not open at all.
std::shared_ptr<CaptureDriver> make_openal_capture_driver(std::string device);

// A captured float sample as the little-endian integer of `bytes` bytes (3 or 4) that a 24- or
// 32-bit buffer holds: full scale, rounded, held within the integer's range.
void float_to_integer_sample(float sample, uint32_t bytes, uint8_t* out);

}  // namespace dsound
