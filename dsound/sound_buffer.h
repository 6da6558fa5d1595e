// A secondary buffer: IDirectSoundBuffer, and IDirectSound3DBuffer for a DSBCAPS_CTRL3D buffer.
// Each interface keeps its own reference count; the object lives while either is held. Every
// member is guarded by the device lock, which each method takes through CallScope.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dsound/eax/eax_properties.h"
#include "dsound/lock_regions.h"
#include "dsound/notifier.h"
#include "dsound/pending3d.h"
#include "dsound/renderer.h"
#include "dsound/stream.h"
#include "dsound/wave_record.h"
#include "platform/dsound_api.h"

namespace dsound {

class DeviceImpl;
class SoundBuffer;

class Buffer3D final : public IDirectSound3DBuffer {
public:
    explicit Buffer3D(SoundBuffer& owner) : owner_(owner) {}

    HRESULT ZAU_COM_CALL QueryInterface(REFIID riid, void** object) override;
    ULONG ZAU_COM_CALL AddRef() override;
    ULONG ZAU_COM_CALL Release() override;
    HRESULT ZAU_COM_CALL GetAllParameters(DS3DBUFFER* params) override;
    HRESULT ZAU_COM_CALL GetConeAngles(DWORD* inside, DWORD* outside) override;
    HRESULT ZAU_COM_CALL GetConeOrientation(D3DVECTOR* orientation) override;
    HRESULT ZAU_COM_CALL GetConeOutsideVolume(LONG* volume) override;
    HRESULT ZAU_COM_CALL GetMaxDistance(D3DVALUE* distance) override;
    HRESULT ZAU_COM_CALL GetMinDistance(D3DVALUE* distance) override;
    HRESULT ZAU_COM_CALL GetMode(DWORD* mode) override;
    HRESULT ZAU_COM_CALL GetPosition(D3DVECTOR* position) override;
    HRESULT ZAU_COM_CALL GetVelocity(D3DVECTOR* velocity) override;
    HRESULT ZAU_COM_CALL SetAllParameters(const DS3DBUFFER* params, DWORD apply) override;
    HRESULT ZAU_COM_CALL SetConeAngles(DWORD inside, DWORD outside, DWORD apply) override;
    HRESULT ZAU_COM_CALL SetConeOrientation(D3DVALUE x, D3DVALUE y, D3DVALUE z,
                                            DWORD apply) override;
    HRESULT ZAU_COM_CALL SetConeOutsideVolume(LONG volume, DWORD apply) override;
    HRESULT ZAU_COM_CALL SetMaxDistance(D3DVALUE distance, DWORD apply) override;
    HRESULT ZAU_COM_CALL SetMinDistance(D3DVALUE distance, DWORD apply) override;
    HRESULT ZAU_COM_CALL SetMode(DWORD mode, DWORD apply) override;
    HRESULT ZAU_COM_CALL SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override;
    HRESULT ZAU_COM_CALL SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override;

private:
    SoundBuffer& owner_;

    template <class T, class Args, class Assign>
    HRESULT set(const char* method, Args&& args, DWORD apply, bool valid,
                std::optional<T> PendingBuffer3D::*slot, const T& value, Assign&& assign);
    template <class T, class Args>
    HRESULT get(const char* method, T* out, Args&& read);
};

// IDirectSoundNotify of a DSBCAPS_CTRLPOSITIONNOTIFY buffer.
class BufferNotify final : public IDirectSoundNotify {
public:
    explicit BufferNotify(SoundBuffer& owner) : owner_(owner) {}

    HRESULT ZAU_COM_CALL QueryInterface(REFIID riid, void** object) override;
    ULONG ZAU_COM_CALL AddRef() override;
    ULONG ZAU_COM_CALL Release() override;
    HRESULT ZAU_COM_CALL SetNotificationPositions(DWORD count,
                                                  const DSBPOSITIONNOTIFY* positions) override;

private:
    SoundBuffer& owner_;
};

// IKsPropertySet of a secondary buffer: a 3D buffer carries the EAX 1.0, 2.0 and 3.0 listener
// and buffer sets (eax/buffer_property_set.cpp); a 2D buffer supports no set.
class BufferPropertySet final : public IKsPropertySet {
public:
    explicit BufferPropertySet(SoundBuffer& owner) : owner_(owner) {}

    HRESULT ZAU_COM_CALL QueryInterface(REFIID riid, void** object) override;
    ULONG ZAU_COM_CALL AddRef() override;
    ULONG ZAU_COM_CALL Release() override;
    HRESULT ZAU_COM_CALL Get(REFGUID set, ULONG id, void* instance, ULONG instance_bytes,
                             void* data, ULONG data_bytes, ULONG* returned) override;
    HRESULT ZAU_COM_CALL Set(REFGUID set, ULONG id, void* instance, ULONG instance_bytes,
                             void* data, ULONG data_bytes) override;
    HRESULT ZAU_COM_CALL QuerySupport(REFGUID set, ULONG id, ULONG* support) override;

private:
    SoundBuffer& owner_;
};

// IDirectSoundBuffer and, on a device made as IDirectSound8, IDirectSoundBuffer8 (the same
// object: its vtable extends IDirectSoundBuffer's).
class SoundBuffer final : public IDirectSoundBuffer8 {
public:
    // `ring` may be shared with the buffers duplicated from this one.
    SoundBuffer(DeviceImpl& device, DWORD flags, const WaveRecord& format, Ring ring,
                bool hardware);
    ~SoundBuffer();

    HRESULT ZAU_COM_CALL QueryInterface(REFIID riid, void** object) override;
    ULONG ZAU_COM_CALL AddRef() override;
    ULONG ZAU_COM_CALL Release() override;
    HRESULT ZAU_COM_CALL GetCaps(DSBCAPS* caps) override;
    HRESULT ZAU_COM_CALL GetCurrentPosition(DWORD* play, DWORD* write) override;
    HRESULT ZAU_COM_CALL GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) override;
    HRESULT ZAU_COM_CALL GetVolume(LONG* volume) override;
    HRESULT ZAU_COM_CALL GetPan(LONG* pan) override;
    HRESULT ZAU_COM_CALL GetFrequency(DWORD* frequency) override;
    HRESULT ZAU_COM_CALL GetStatus(DWORD* status) override;
    HRESULT ZAU_COM_CALL Initialize(IDirectSound* ds, const DSBUFFERDESC* desc) override;
    HRESULT ZAU_COM_CALL Lock(DWORD offset, DWORD bytes, void** region1, DWORD* bytes1,
                              void** region2, DWORD* bytes2, DWORD flags) override;
    HRESULT ZAU_COM_CALL Play(DWORD reserved, DWORD priority, DWORD flags) override;
    HRESULT ZAU_COM_CALL SetCurrentPosition(DWORD position) override;
    HRESULT ZAU_COM_CALL SetFormat(const WAVEFORMATEX* format) override;
    HRESULT ZAU_COM_CALL SetVolume(LONG volume) override;
    HRESULT ZAU_COM_CALL SetPan(LONG pan) override;
    HRESULT ZAU_COM_CALL SetFrequency(DWORD frequency) override;
    HRESULT ZAU_COM_CALL Stop() override;
    HRESULT ZAU_COM_CALL Unlock(void* region1, DWORD bytes1, void* region2, DWORD bytes2) override;
    HRESULT ZAU_COM_CALL Restore() override;
    HRESULT ZAU_COM_CALL SetFX(DWORD count, DSEFFECTDESC* effects, DWORD* results) override;
    HRESULT ZAU_COM_CALL AcquireResources(DWORD flags, DWORD count, DWORD* results) override;
    HRESULT ZAU_COM_CALL GetObjectInPath(REFGUID object, DWORD index, REFGUID interface,
                                         void** out) override;

    // Device side, with the device lock held.
    IDirectSoundBuffer* buffer_interface() { return this; }
    IDirectSound3DBuffer* buffer3d_interface() { return &buffer3d_; }
    IDirectSoundNotify* notify_interface() { return &notify_; }
    IKsPropertySet* property_set_interface() { return &property_set_; }
    bool alive() const { return alive_; }
    // False when the renderer had no voice left for this buffer: it must not be handed out.
    bool has_voice() const { return voice_ != nullptr; }
    bool hardware() const { return hardware_; }
    bool spatial() const { return (flags_ & DSBCAPS_CTRL3D) != 0; }
    ULONG references() const { return refs_; }
    ULONG references3d() const { return refs3d_; }
    ULONG notify_references() const { return refs_notify_; }
    ULONG property_set_references() const { return refs_props_; }
    DWORD flags() const { return flags_; }
    const WaveRecord& wave_format() const { return wave_; }
    const Ring& ring() const { return ring_; }
    const VoiceParams& params() const { return params_; }
    void copy_settings_from(const SoundBuffer& other);
    void lose();
    // The device was released by its client: the voice and, unless a lock is still out, the ring
    // go now; the object stays for the client's Release.
    void disconnect();
    // Cursors as a stalled device reports them: frozen at the stall's start or the last change.
    void freeze(uint64_t epoch);
    // Applies this buffer's deferred 3D and EAX settings; true when there were any.
    bool commit_deferred();
    // Applies this buffer's pending EAX settings only.
    void commit_eax();

private:
    friend class Buffer3D;
    friend class BufferNotify;
    friend class BufferPropertySet;

    DeviceImpl& device_;
    DWORD flags_;
    WaveRecord wave_;
    Format format_;
    Ring ring_;
    BufferStream stream_;
    VoiceParams params_;
    PendingBuffer3D pending_;
    EaxBufferState eax_;
    std::unique_ptr<Voice> voice_;
    Buffer3D buffer3d_;
    BufferNotify notify_;
    BufferPropertySet property_set_;
    Notifier notifier_;
    ULONG refs_ = 1;
    ULONG refs3d_ = 0;
    ULONG refs_notify_ = 0;
    ULONG refs_props_ = 0;
    bool alive_ = true;
    bool hardware_;
    bool lost_ = false;
    bool placed_ = false;  // a DSBCAPS_LOCDEFER buffer given its voice, by Play or AcquireResources

    std::vector<LockedRegion> locks_;

    struct Frozen {
        uint64_t epoch = 0;
        DWORD play = 0;
        DWORD write = 0;
    };
    Frozen frozen_;

    uint32_t lead_bytes() const;
    void cursors(DWORD& play, DWORD& write) const;
    void reported_cursors(DWORD& play, DWORD& write) const;
    void refreeze();
    void push_params();
    void destroy();
    // Stops the stream; a playing buffer's DSBPN_OFFSETSTOP events are signalled.
    void halt();
    ULONG release_interface(ULONG& count, const char* kind);
    HRESULT query(REFIID riid, void** object);
};

}  // namespace dsound
