// The primary buffer, made with the device and held by its creator, and its
// IDirectSound3DListener. Guarded by the device lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "dsound/pending3d.h"
#include "dsound/renderer.h"
#include "platform/dsound_api.h"

namespace dsound {

class DeviceImpl;
class PrimaryBuffer;

class Listener final : public IDirectSound3DListener {
public:
    explicit Listener(PrimaryBuffer& owner) : owner_(owner) {}

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetAllParameters(DS3DLISTENER* params) override;
    HRESULT GetDistanceFactor(D3DVALUE* factor) override;
    HRESULT GetDopplerFactor(D3DVALUE* factor) override;
    HRESULT GetOrientation(D3DVECTOR* front, D3DVECTOR* top) override;
    HRESULT GetPosition(D3DVECTOR* position) override;
    HRESULT GetRolloffFactor(D3DVALUE* factor) override;
    HRESULT GetVelocity(D3DVECTOR* velocity) override;
    HRESULT SetAllParameters(const DS3DLISTENER* params, DWORD apply) override;
    HRESULT SetDistanceFactor(D3DVALUE factor, DWORD apply) override;
    HRESULT SetDopplerFactor(D3DVALUE factor, DWORD apply) override;
    HRESULT SetOrientation(D3DVALUE front_x, D3DVALUE front_y, D3DVALUE front_z, D3DVALUE top_x,
                           D3DVALUE top_y, D3DVALUE top_z, DWORD apply) override;
    HRESULT SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override;
    HRESULT SetRolloffFactor(D3DVALUE factor, DWORD apply) override;
    HRESULT SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override;
    HRESULT CommitDeferredSettings() override;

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

class PrimaryBuffer final : public IDirectSoundBuffer {
public:
    PrimaryBuffer(DeviceImpl& device, const Format& format);

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetCaps(DSBCAPS* caps) override;
    HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override;
    HRESULT GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) override;
    HRESULT GetVolume(LONG* volume) override;
    HRESULT GetPan(LONG* pan) override;
    HRESULT GetFrequency(DWORD* frequency) override;
    HRESULT GetStatus(DWORD* status) override;
    HRESULT Initialize(IDirectSound* ds, const DSBUFFERDESC* desc) override;
    HRESULT Lock(DWORD offset, DWORD bytes, void** region1, DWORD* bytes1, void** region2,
                 DWORD* bytes2, DWORD flags) override;
    HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override;
    HRESULT SetCurrentPosition(DWORD position) override;
    HRESULT SetFormat(const WAVEFORMATEX* format) override;
    HRESULT SetVolume(LONG volume) override;
    HRESULT SetPan(LONG pan) override;
    HRESULT SetFrequency(DWORD frequency) override;
    HRESULT Stop() override;
    HRESULT Unlock(void* region1, DWORD bytes1, void* region2, DWORD bytes2) override;
    HRESULT Restore() override;

    // Device side.
    // No volume or pan control: the renderers have no output gain to give them.
    static constexpr DWORD kFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D;
    IDirectSoundBuffer* buffer_interface() { return this; }
    IDirectSound3DListener* listener_interface() { return &listener_; }
    Listener& listener() { return listener_; }
    bool alive() const { return refs_ > 0; }
    bool listener_alive() const { return listener_refs_ > 0; }
    ULONG references() const { return refs_; }
    ULONG listener_references() const { return listener_refs_; }

private:
    friend class Listener;

    DeviceImpl& device_;
    Format format_;
    Listener listener_;
    ULONG refs_ = 1;
    ULONG listener_refs_ = 0;
    bool playing_ = false;

    uint32_t size() const;
    HRESULT query(REFIID riid, void** object);
};

}  // namespace dsound
