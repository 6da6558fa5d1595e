// DirectSound capture: IDirectSoundCapture(8) objects and their capture buffers, filled from a
// CaptureSource (capture_source.h).
//
// Where the DirectSound documentation leaves a choice, capture does the following:
// - The read cursor is how far captured data has been copied into the buffer; the capture cursor
//   is ahead of it by what the device has captured and not yet handed over (less than 10 ms: the
//   data is copied in whole periods of 10 ms). Stopped, both stand where capturing stopped.
// - Start without DSCBSTART_LOOPING captures up to the buffer's end and stops there, both cursors
//   then reading 0; Start on a capturing buffer only changes whether it loops. Stop first copies
//   whatever was captured.
// - A buffer holds silence until captured data arrives. Formats: PCM of 8, 16, 24 or 32 bits or
//   32-bit floats, mono or stereo, at the rates the device takes (DSERR_BADFORMAT otherwise); the
//   size is rounded down to whole blocks.
// - Lock without a second region pointer gives the part up to the buffer's end only; Unlock must
//   name the regions one Lock gave.
// - Every capture buffer answers IDirectSoundNotify: each event is signalled once per pass, when
//   the byte at its offset has been captured; DSBPN_OFFSETSTOP ones when a capturing buffer
//   stops (Stop or the end of a buffer that does not loop). Positions are set while stopped.
// - No effects: DSCBCAPS_CTRLFX buffers (IDirectSoundCapture8 only) are made without any,
//   asking for one answers DSERR_FXUNAVAILABLE; GetObjectInPath DSERR_OBJECTNOTFOUND.
// - A buffer keeps its device's capture source and clock alive after the capture object's last
//   Release; the object and its buffers go with their own last references.
#pragma once

#include <functional>
#include <memory>

#include "dsound/capture_source.h"
#include "dsound/event_signal.h"
#include "platform/dsound_api.h"

namespace dsound {

struct CaptureConfig {
    std::shared_ptr<CaptureDriver> driver;
    // Virtual time: buffers fill only at advance(). Real time: a thread of the capture object
    // copies what the device captured every 5 ms, and every call sees what came until then.
    bool virtual_time = true;
    // Signals notification events; none: HANDLEs point at platform::NotifyEvent objects.
    std::shared_ptr<EventSignal> events;
};

// Fills in the configuration of the capture device a client names at Initialize (null, GUID_NULL,
// DSDEVID_DefaultCapture, ...) and answers DS_OK, or answers why there is none (DSERR_NODRIVER).
using CaptureMaker = std::function<HRESULT(const GUID* device, CaptureConfig& config)>;

// A new capture object with one reference (null when out of memory), as CoCreateInstance makes
// it: DSERR_UNINITIALIZED for everything but QueryInterface, AddRef, Release and Initialize,
// which opens the device `maker` names. `version8`: made as CLSID_DirectSoundCapture8, so
// DSCBCAPS_CTRLFX descriptions are taken.
IDirectSoundCapture* make_uninitialized_capture(CaptureMaker maker, bool version8);

// DirectSoundCaptureCreate(8): an initialized capture object in `*out`, or null and why.
HRESULT create_capture(const GUID* device, CaptureMaker maker, bool version8,
                       IDirectSoundCapture** out);

class CaptureCore;

// A capture object its creator owns, with its clock: what tests and the Linux library use.
class CaptureDevice {
public:
    static std::unique_ptr<CaptureDevice> create(CaptureConfig config, bool version8 = true);
    ~CaptureDevice();  // gives back the creator's reference
    CaptureDevice(const CaptureDevice&) = delete;
    CaptureDevice& operator=(const CaptureDevice&) = delete;

    IDirectSoundCapture* capture() { return capture_; }
    // Virtual time: the device captures `us` more, and every capturing buffer takes it in.
    void advance_us(uint64_t us);
    void advance(uint32_t ms) { advance_us(uint64_t{ms} * 1000); }

private:
    CaptureDevice(IDirectSoundCapture* capture, std::shared_ptr<CaptureCore> core);
    IDirectSoundCapture* capture_;
    std::shared_ptr<CaptureCore> core_;
};

}  // namespace dsound
