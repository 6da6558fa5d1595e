// The software DirectSound device: what the host opens as its digital output, and what tests use
// to inject faults and audit the objects a client left alive.
//
// Where the DirectSound documentation leaves a choice, this device does the following:
// - Cursors: play is what the renderer has consumed; write is how far it has been fed, and at
//   least 10 ms (whole blocks, at the buffer's current frequency) ahead of play while playing;
//   write equals play while stopped. A one-shot buffer stops at its last byte and its play cursor
//   then reads 0, so the next Play starts from the beginning. Stop keeps the position.
//   SetCurrentPosition rounds down to a whole block.
// - New buffers hold silence (0x80 for 8 bits, 0 for 16). A lost buffer stops, keeps its
//   position, and its memory comes back from Restore holding silence. While lost, Lock and Play
//   return DSERR_BUFFERLOST (the calls documented to); every other call works.
// - Lock without a second region pointer gives the part up to the end of the buffer only.
//   Unlock must name the very regions one Lock gave, with no more bytes than it gave.
// - 3D Get methods return the applied values: a deferred value shows after CommitDeferredSettings,
//   which applies the listener's and every 3D buffer's deferred values together. An immediate
//   setting overwrites a deferred value of the same parameter. Cone angles 0..360 each (inside may
//   exceed outside), distances finite and >= 0, vectors finite, orientation vectors neither zero
//   nor parallel; the factors within their DS3D_MIN/MAX.
// - Hardware: one pool of hardware voices serves 2D and 3D hardware buffers; GetCaps reports the
//   same free count for mixing and 3D buffers. A DSBCAPS_LOCHARDWARE creation fails with
//   DSERR_CONTROLUNAVAIL when the pool is empty by configuration, DSERR_ALLOCATED when it is used
//   up. CreateSoundBuffer and DuplicateSoundBuffer also give DSERR_ALLOCATED, and make nothing,
//   when the renderer has no voice left to play the buffer (the OpenAL renderer's sources are
//   used up), hardware or software. DSBCAPS_LOCDEFER buffers are placed in software at Play
//   (DSBPLAY_LOCHARDWARE: DSERR_CONTROLUNAVAIL) and only they report DSBSTATUS_LOCSOFTWARE, as
//   documented.
// - The primary buffer has a volume control once a client asks for it with DSBCAPS_CTRLVOLUME
//   (the output's gain), never a pan control; SetFormat needs DSSCL_PRIORITY. Under
//   DSSCL_WRITEPRIMARY it is a looping ring of its format that the client locks and plays, heard
//   as a 2D buffer; entering that level loses every secondary buffer, and none can be restored
//   until the level is left.
// - Notification events fire once per pass when the byte at their offset has been played,
//   DSBPN_OFFSETSTOP ones when a playing buffer stops (Stop, loss, a one-shot end), signalled
//   through DeviceConfig::events with the device lock held.
// - No effects: a DSBCAPS_CTRLFX buffer is made and plays, SetFX answers DSERR_FXUNAVAILABLE
//   for any effect. IKsPropertySet carries the EAX 1.0, 2.0 and 3.0 sets on 3D buffers only (the
//   listener sets reach the device's one environment); a 2D buffer's supports no set.
// - DuplicateSoundBuffer shares the memory, copies volume, pan, frequency and applied 3D values,
//   and starts stopped at 0 with its own reference counts; a hardware duplicate takes a voice.
// - A released buffer's memory goes with its last reference, once no call is running inside the
//   device. The last kReleasedBuffersKept released buffers stay answerable, the rest is freed: a
//   call through a stale pointer to one of them returns DSERR_INVALIDCALL (AddRef and Release
//   return 0) and is listed in misuses(); a call through an older one is the client's fault, as
//   on Windows. The primary buffer and the listener live as long as the device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dsound/event_signal.h"
#include "dsound/renderer.h"
#include "platform/dsound_api.h"

namespace dsound {

struct DeviceConfig {
    std::unique_ptr<Renderer> renderer;  // none: the null renderer
    Format primary_format{44100, 2, 16};
    DWORD speaker_config = DSSPEAKER_STEREO;
    uint32_t hw3d_buffers = 64;  // GetCaps: dwMaxHw3DAllBuffers and dwFreeHw3DAllBuffers
    // Virtual time: the device moves only by advance(), and a stall lasts that much of it. Real
    // time: a stall lasts that much of the steady clock.
    bool virtual_time = true;
    // Made as IDirectSound8 (DirectSoundCreate8, CLSID_DirectSound8): the device answers
    // IID_IDirectSound8 and its secondary buffers IID_IDirectSoundBuffer8.
    bool version8 = false;
    // Signals notification events; none: HANDLEs point at platform::NotifyEvent objects.
    std::shared_ptr<EventSignal> events;
};

// One live COM object of the device, for audits.
struct LiveObject {
    // "device", "primary", "buffer", "buffer3d", "notify", "property set", "listener"
    std::string kind;
    const void* object = nullptr;  // the interface pointer a client holds
    ULONG references = 0;
};

// One recorded call, for tests that check what reached DirectSound and in which order. Every
// method of every interface is recorded, AddRef, Release and QueryInterface included. Arguments
// are the inputs only, comma-separated: integers in decimal, creation flags in hex ("0x180B8"),
// apply words as IMMEDIATE / DEFERRED, floats as %g, interface ids by name ("IID_IDirectSound3D
// Buffer"), Play's flags as LOOPING or 0, Unlock's regions as offsets in the buffer. Examples:
// Lock "0, 32768, 0", Play "0, 0, LOOPING", SetVolume "-416", SetMinDistance "1, DEFERRED",
// SetPosition "1, 2, 3, IMMEDIATE", Unlock "16384, 16384, null, 0",
// CreateSoundBuffer "0x180B8, 32768, 22050 Hz, 1 ch, 16 bit".
struct Call {
    const void* object = nullptr;  // interface pointer the call was made on
    std::string method;            // e.g. "SetVolume"
    std::string args;              // e.g. "-416" or "1, 2, 3, DEFERRED"
    HRESULT result = DS_OK;
    std::string
        reason;  // why a refused call was refused, e.g. "offset 40000 >= buffer length 32768"
};

class Device;

// Released buffers kept answerable to stale pointers: enough for a client's late call or second
// Release to be caught, at some 0.5 KB each.
inline constexpr size_t kReleasedBuffersKept = 64;

// Hands the device to a client as DirectSoundCreate does: the returned IDirectSound holds the one
// reference, and the device destroys itself once the client has released every interface it
// holds on it (the device, the primary buffer, the listener, every buffer). Faults and audits
// stay usable through the Device until then.
IDirectSound* hand_to_client(std::unique_ptr<Device> device);

class Device {
public:
    static std::unique_ptr<Device> create(DeviceConfig config);
    virtual ~Device() = default;

    // The device and its primary buffer; the creator holds one reference to each and gives them
    // back by destroying the Device.
    virtual IDirectSound* direct_sound() = 0;
    // The same object; answers IID_IDirectSound8 only when made with version8.
    virtual IDirectSound8* direct_sound8() = 0;
    virtual IDirectSoundBuffer* primary_buffer() = 0;

    // Virtual time: every cursor and the renderer move on by `us`; a renderer that counts frames
    // ends the step at the frame it falls in, so events between two milliseconds keep their frame.
    virtual void advance_us(uint64_t us) = 0;
    void advance(uint32_t ms) { advance_us(uint64_t{ms} * 1000); }
    // Its renderer plays on its own clock (a live device): advance_us moves nothing then.
    virtual bool paces_itself() const = 0;

    // The renderer's output (renderer.h): why it stopped for good (empty while it plays), what it
    // quietly did other than asked, and, in real time, playing out what it holds with a fade.
    virtual std::string output_failure() const = 0;
    virtual std::vector<std::string> output_warnings() const = 0;
    virtual uint32_t output_rate() const = 0;  // the renderer's; 0: the rate asked
    virtual void finish_output() = 0;

    // Faults. fail_create_buffer: the nth next CreateSoundBuffer that has its out-pointer and no
    // outer object fails with DSERR_OUTOFMEMORY (1: the next one; 0: none). fail_query_3d_buffer:
    // the nth next QueryInterface for IID_IDirectSound3DBuffer gives DSERR_NOINTERFACE.
    // fail_get_caps: IDirectSound::GetCaps gives DSERR_GENERIC. refuse_listener: the primary
    // buffer's QueryInterface for the listener gives DSERR_NOINTERFACE. set_hw3d_counts: free_all
    // is held to what our own hardware buffers leave free. lose_buffer on the primary buffer or a
    // released buffer does nothing. inject_result works on every method but AddRef and Release;
    // an injected Lock or QueryInterface hands out null pointers. stall(0) ends a stall.
    virtual void fail_create_buffer(uint32_t nth) = 0;    // the nth next CreateSoundBuffer fails
    virtual void fail_query_3d_buffer(uint32_t nth) = 0;  // the nth next 3D-buffer query fails
    virtual void fail_get_caps(bool fail) = 0;
    virtual void refuse_listener(bool refuse) = 0;
    virtual void set_hw3d_counts(DWORD max_all, DWORD free_all) = 0;
    virtual void lose_buffer(IDirectSoundBuffer* buffer) = 0;  // DSERR_BUFFERLOST until Restore
    virtual void lose_all_buffers() = 0;
    // The next `count` calls of `method` (e.g. "Stop") on `object` return `result` and do nothing
    // else: a loss that recurs, a failing GetCurrentPosition, and the like.
    virtual void inject_result(const void* object, const std::string& method, uint32_t count,
                               HRESULT result) = 0;
    // Cursors as a client reads them stand still for this much device time, from where they are
    // (or where the client itself moves them); the streams give the renderer no new data, so it
    // plays what it already has and then silence. Afterwards they move on from what was played.
    virtual void stall(uint32_t ms) = 0;

    // Audit. Live objects: each interface whose reference count is above 0, in creation order:
    // "device", "primary", "listener", then per secondary buffer "buffer" and "buffer3d".
    virtual std::vector<LiveObject> live_objects() const = 0;
    // What a client did wrong, in order, e.g. "Release of the primary buffer by a client":
    // releasing an interface more often than it was referenced, calling a released object.
    virtual std::vector<std::string> misuses() const = 0;
    // Secondary buffer objects whose memory the device holds: the live ones and the released
    // ones still kept answerable (at most kReleasedBuffersKept once no call is running).
    virtual size_t held_buffers() const = 0;
    virtual std::vector<Call> calls() const = 0;
    virtual void record_calls(bool on) = 0;
    virtual void clear_calls() = 0;
};

}  // namespace dsound
