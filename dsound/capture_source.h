// Where a capture buffer's samples come from: a driver that opens one source per buffer, each
// delivering frames of the buffer's format as a device captures them. The capture objects only
// copy from a source; the OpenAL Soft driver (openal/openal_capture.h) and the generated signal
// of make_test_capture_driver (no device needed) are the two there are.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dsound/renderer.h"
#include "platform/dsound_api.h"

namespace dsound {

// One stream of captured frames. Called with the capture object's lock held, from a client's
// call or the capture pump; never from two threads at once.
class CaptureSource {
public:
    virtual ~CaptureSource() = default;
    // Frames captured from here on are delivered; what came before is dropped.
    virtual void start() = 0;
    virtual void stop() = 0;
    // Frames captured and not yet read.
    virtual uint32_t available() = 0;
    // Copies `frames` frames (at most available()) to `out`, oldest first.
    virtual void read(uint8_t* out, uint32_t frames) = 0;
};

// One capture device.
class CaptureDriver {
public:
    virtual ~CaptureDriver() = default;
    // A source of `format` (PCM of 8, 16, 24 or 32 bits or 32-bit floats, 1 or 2 channels) for a
    // buffer of `buffer_frames`, or null with the reason in `result` (DSERR_BADFORMAT for a format
    // the device will not capture, DSERR_ALLOCATED when the device is busy) and `why`.
    virtual std::unique_ptr<CaptureSource> open(const Format& format, uint32_t buffer_frames,
                                                HRESULT* result, std::string* why) = 0;
    // Virtual time: the device's clock moved on by `us`. A real device ignores it.
    virtual void advance_us(uint64_t us) = 0;
    // DSCCAPS::dwFormats and dwChannels of this device.
    virtual DWORD formats() const = 0;
    virtual DWORD channels() const = 0;
};

// A device that captures a known signal: each source delivers rate × elapsed time frames, frame n
// (counted across stops) being test_capture_frame(format, n). Time is virtual (advance_us), or
// the steady clock when `real_time`. Rates outside `min_rate`..`max_rate` are DSERR_BADFORMAT.
std::shared_ptr<CaptureDriver> make_test_capture_driver(uint32_t min_rate = 8000,
                                                        uint32_t max_rate = 96000,
                                                        bool real_time = false);

// The bytes of frame `n` of the test signal: a sawtooth per channel, a different step on each,
// so a frame's place in the signal can be told from its bytes.
void test_capture_frame(const Format& format, uint64_t n, uint8_t* out);

}  // namespace dsound
