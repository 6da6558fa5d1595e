// The primary buffer, made with the device and held by its creator, and its
// IDirectSound3DListener. Guarded by the device lock.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dsound/lock_regions.h"
#include "dsound/pending3d.h"
#include "dsound/renderer.h"
#include "dsound/stream.h"
#include "dsound/wave_record.h"
#include "platform/dsound_api.h"

namespace dsound {

class DeviceImpl;
class PrimaryBuffer;

class Listener final : public IDirectSound3DListener {
public:
    explicit Listener(PrimaryBuffer& owner) : owner_(owner) {}

    HRESULT ZAU_COM_CALL QueryInterface(REFIID riid, void** object) override;
    ULONG ZAU_COM_CALL AddRef() override;
    ULONG ZAU_COM_CALL Release() override;
    HRESULT ZAU_COM_CALL GetAllParameters(DS3DLISTENER* params) override;
    HRESULT ZAU_COM_CALL GetDistanceFactor(D3DVALUE* factor) override;
    HRESULT ZAU_COM_CALL GetDopplerFactor(D3DVALUE* factor) override;
    HRESULT ZAU_COM_CALL GetOrientation(D3DVECTOR* front, D3DVECTOR* top) override;
    HRESULT ZAU_COM_CALL GetPosition(D3DVECTOR* position) override;
    HRESULT ZAU_COM_CALL GetRolloffFactor(D3DVALUE* factor) override;
    HRESULT ZAU_COM_CALL GetVelocity(D3DVECTOR* velocity) override;
    HRESULT ZAU_COM_CALL SetAllParameters(const DS3DLISTENER* params, DWORD apply) override;
    HRESULT ZAU_COM_CALL SetDistanceFactor(D3DVALUE factor, DWORD apply) override;
    HRESULT ZAU_COM_CALL SetDopplerFactor(D3DVALUE factor, DWORD apply) override;
    HRESULT ZAU_COM_CALL SetOrientation(D3DVALUE front_x, D3DVALUE front_y, D3DVALUE front_z,
                                        D3DVALUE top_x, D3DVALUE top_y, D3DVALUE top_z,
                                        DWORD apply) override;
    HRESULT ZAU_COM_CALL SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override;
    HRESULT ZAU_COM_CALL SetRolloffFactor(D3DVALUE factor, DWORD apply) override;
    HRESULT ZAU_COM_CALL SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override;
    HRESULT ZAU_COM_CALL CommitDeferredSettings() override;

    // Device side.
    const DS3DLISTENER& params() const { return applied_; }
    bool commit_deferred();  // true when something was pending

private:
    PrimaryBuffer& owner_;
    DS3DLISTENER applied_ = default_listener();
    PendingListener pending_;

    template <class T, class Args, class Assign>
    HRESULT set(const char* method, Args&& args, DWORD apply, bool valid, std::optional<T>& pending,
                const T& value, Assign&& assign);
    void push();
};

// IKsPropertySet of the primary buffer, reached from it and from its listener: no property set
// is supported. Counted apart from both.
class PrimaryPropertySet final : public IKsPropertySet {
public:
    explicit PrimaryPropertySet(PrimaryBuffer& owner) : owner_(owner) {}

    HRESULT ZAU_COM_CALL QueryInterface(REFIID riid, void** object) override;
    ULONG ZAU_COM_CALL AddRef() override;
    ULONG ZAU_COM_CALL Release() override;
    HRESULT ZAU_COM_CALL Get(REFGUID set, ULONG id, void* instance, ULONG instance_bytes,
                             void* data, ULONG data_bytes, ULONG* returned) override;
    HRESULT ZAU_COM_CALL Set(REFGUID set, ULONG id, void* instance, ULONG instance_bytes,
                             void* data, ULONG data_bytes) override;
    HRESULT ZAU_COM_CALL QuerySupport(REFGUID set, ULONG id, ULONG* support) override;

private:
    PrimaryBuffer& owner_;
};

class PrimaryBuffer final : public IDirectSoundBuffer {
public:
    PrimaryBuffer(DeviceImpl& device, const Format& format);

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

    // Device side.
    static constexpr DWORD kFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D;
    // A client that asks for the primary buffer with DSBCAPS_CTRLVOLUME gets the volume control
    // (the output's gain) from then on, with DSBCAPS_CTRLPAN the pan control (kept and
    // answered; the output is not panned).
    void grant(DWORD flags);
    // The device no longer holds a reference of its own: the client's references are all there
    // are (its last Release leaves 0), and the primary buffer answers until the device goes.
    void hand_to_client();
    // A reference beyond the device's own: the primary buffer, its listener or its property set.
    bool held_by_client() const {
        return refs_ > (device_holds_ ? 1u : 0u) || listener_refs_ > 0 || property_set_refs_ > 0;
    }
    // DSSCL_WRITEPRIMARY: the client writes the output itself into a ring of the primary
    // format, played through the renderer as a 2D buffer. False when the renderer has no voice.
    bool open_writing();
    void close_writing();
    // The device was released by its client: what it played through the renderer goes.
    void disconnect() { retire_written(); }
    IDirectSoundBuffer* buffer_interface() { return this; }
    IDirectSound3DListener* listener_interface() { return &listener_; }
    Listener& listener() { return listener_; }
    bool alive() const { return refs_ > 0 || !device_holds_; }
    bool listener_alive() const { return listener_refs_ > 0; }
    ULONG references() const { return refs_; }
    ULONG listener_references() const { return listener_refs_; }
    ULONG property_set_references() const { return property_set_refs_; }
    IKsPropertySet* property_set_interface() { return &property_set_; }

private:
    friend class Listener;
    friend class PrimaryPropertySet;

    DeviceImpl& device_;
    Format format_;
    WaveRecord wave_;
    Listener listener_;
    PrimaryPropertySet property_set_;
    DWORD granted_ = 0;
    LONG volume_ = DSBVOLUME_MAX;
    LONG pan_ = 0;    // centre
    uint32_t size_;   // what the client sees from the start, whatever SetFormat later sets
    ULONG refs_ = 1;  // with the device's own while device_holds_
    ULONG listener_refs_ = 0;
    ULONG property_set_refs_ = 0;
    bool device_holds_ = true;
    bool playing_ = false;

    struct Written {
        Written(const Format& format, uint32_t size, uint8_t silence, const StallState& stall)
            : ring(std::make_shared<std::vector<uint8_t>>(size, silence)),
              stream(ring, format, stall) {}
        Ring ring;
        BufferStream stream;
        std::unique_ptr<Voice> voice;  // before the stream goes
        std::vector<LockedRegion> locks;
    };
    std::unique_ptr<Written> written_;
    // Rings given up while a client still held a lock on them: its pointers stay writable
    // (to no effect) until the device goes.
    std::vector<Ring> retired_;

    void retire_written();

    uint32_t size() const;
    HRESULT query(REFIID riid, void** object);
};

}  // namespace dsound
