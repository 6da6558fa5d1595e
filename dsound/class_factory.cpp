/*
 * Makes DirectSound objects that exist before their device does. The class id fixes the version, a
 * closure makes the object, and Initialize asks the maker for a configuration, creates the device
 * and publishes its pointer. From then on the other IDirectSound8 calls load that pointer and
 * forward to it. The object has two interface pointers with separate counts, and a combined count
 * decides when it is deleted.
 */
#include "dsound/class_factory.h"

#include <memory>
#include <mutex>
#include <new>

#include "dsound/com_class_factory.h"

namespace dsound {

namespace {

class ComDirectSound;

// The object's IUnknown: a pointer and a count of its own, apart from IDirectSound's, as on
// Windows.
class ComUnknown final : public IUnknown {
public:
    explicit ComUnknown(ComDirectSound& owner) : owner_(owner) {}
    HRESULT ZAU_COM_CALL QueryInterface(REFIID riid, void** object) override;
    ULONG ZAU_COM_CALL AddRef() override;
    ULONG ZAU_COM_CALL Release() override;

private:
    ComDirectSound& owner_;
};

// Forwards every IDirectSound8 method to the device once Initialize has opened it.
class ComDirectSound final : public IDirectSound8 {
public:
    ComDirectSound(DeviceMaker maker, bool version8)
        : maker_(std::move(maker)), version8_(version8) {}

    HRESULT ZAU_COM_CALL QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (riid == IID_IUnknown) {
            // IUnknown has its own pointer, so its own count is raised. Asking either interface
            // for IUnknown gives this same address, which COM clients compare to tell objects
            // apart.
            unknown_.AddRef();
            *object = static_cast<IUnknown*>(&unknown_);
            return S_OK;
        }
        // A version 7 style object refuses IDirectSound8, although the class implements it and the
        // pointer handed out is the same.
        if (riid == IID_IDirectSound || (riid == IID_IDirectSound8 && version8_)) {
            AddRef();
            *object = static_cast<IDirectSound8*>(this);
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG ZAU_COM_CALL AddRef() override {
        // The combined count rises before the interface's own, so it is never the smaller of the
        // two while a reference is being added.
        held_.fetch_add(1);
        return refs_.fetch_add(1) + 1;
    }
    ULONG ZAU_COM_CALL Release() override { return let_go(refs_); }

    HRESULT ZAU_COM_CALL CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** buffer,
                                           IUnknown* outer) override {
        // Loaded once into a local, so the test and the call use the same pointer. The forwarding
        // methods below follow the same pattern.
        IDirectSound8* t = target();
        return t ? t->CreateSoundBuffer(desc, buffer, outer) : DSERR_UNINITIALIZED;
    }
    HRESULT ZAU_COM_CALL GetCaps(DSCAPS* caps) override {
        IDirectSound8* t = target();
        return t ? t->GetCaps(caps) : DSERR_UNINITIALIZED;
    }
    HRESULT ZAU_COM_CALL DuplicateSoundBuffer(IDirectSoundBuffer* original,
                                              IDirectSoundBuffer** duplicate) override {
        IDirectSound8* t = target();
        return t ? t->DuplicateSoundBuffer(original, duplicate) : DSERR_UNINITIALIZED;
    }
    HRESULT ZAU_COM_CALL SetCooperativeLevel(HWND window, DWORD level) override {
        IDirectSound8* t = target();
        return t ? t->SetCooperativeLevel(window, level) : DSERR_UNINITIALIZED;
    }
    HRESULT ZAU_COM_CALL Compact() override {
        IDirectSound8* t = target();
        return t ? t->Compact() : DSERR_UNINITIALIZED;
    }
    HRESULT ZAU_COM_CALL GetSpeakerConfig(DWORD* config) override {
        IDirectSound8* t = target();
        return t ? t->GetSpeakerConfig(config) : DSERR_UNINITIALIZED;
    }
    HRESULT ZAU_COM_CALL SetSpeakerConfig(DWORD config) override {
        IDirectSound8* t = target();
        return t ? t->SetSpeakerConfig(config) : DSERR_UNINITIALIZED;
    }
    HRESULT ZAU_COM_CALL VerifyCertification(DWORD* certified) override {
        IDirectSound8* t = target();
        return t ? t->VerifyCertification(certified) : DSERR_UNINITIALIZED;
    }

    HRESULT ZAU_COM_CALL Initialize(const GUID* device) override {
        // Only Initialize takes this lock. Other methods never wait for a device that is slow to
        // open; they answer DSERR_UNINITIALIZED until the pointer is stored. A maker's failure or
        // a lack of memory leaves target_ null, so Initialize can be tried again.
        std::lock_guard lock(opening_);
        if (target()) return DSERR_ALREADYINITIALIZED;
        DeviceConfig config;
        const HRESULT made = maker_(device, config);
        if (made != DS_OK) return made;
        // Set after the maker has run, so this object's version replaces whatever the maker put
        // there.
        config.version8 = version8_;
        IDirectSound* made_device = nullptr;
        try {
            made_device = hand_to_client(Device::create(std::move(config)));
        } catch (const std::bad_alloc&) {
            return DSERR_OUTOFMEMORY;
        }
        // The device is an IDirectSound8 whatever its version; it goes with this object's
        // reference or, when buffers are left, is closed then and goes with the last of them.
        target_.store(static_cast<IDirectSound8*>(made_device), std::memory_order_release);
        return DS_OK;
    }

private:
    friend class ComUnknown;

    ~ComDirectSound() {
        // Gives back the reference taken in Initialize; there is none if no device was opened.
        if (IDirectSound8* t = target()) t->Release();
    }

    // One interface's count down by one; the object goes with the last reference of either.
    ULONG let_go(std::atomic<ULONG>& count) {
        // `count` is a member of this object, so its new value is saved before the object may be
        // deleted. With one reference on each interface held_ is 2: releasing IDirectSound returns
        // 0 but leaves held_ at 1 and the object alive, and releasing IUnknown then deletes it.
        const ULONG left = count.fetch_sub(1) - 1;
        if (held_.fetch_sub(1) == 1) delete this;
        return left;
    }

    // The acquire pairs with the release store in Initialize, so a thread that sees the pointer
    // also sees the finished device behind it.
    IDirectSound8* target() const { return target_.load(std::memory_order_acquire); }

    DeviceMaker maker_;
    const bool version8_;
    std::atomic<ULONG> refs_{1};
    std::atomic<ULONG> unknown_refs_{0};
    // Testing the two counts one after the other would leave a gap for another thread. With a
    // single total, exactly one release sees it go from 1 to 0.
    std::atomic<ULONG> held_{1};  // both counts together
    ComUnknown unknown_{*this};
    std::mutex opening_;  // Initialize against Initialize; the device is read through target_
    std::atomic<IDirectSound8*> target_{nullptr};
};

HRESULT ComUnknown::QueryInterface(REFIID riid, void** object) {
    return owner_.QueryInterface(riid, object);
}

ULONG ComUnknown::AddRef() {
    owner_.held_.fetch_add(1);
    return owner_.unknown_refs_.fetch_add(1) + 1;
}

ULONG ComUnknown::Release() {
    // This may delete the owner and this ComUnknown inside it, so no member may be touched
    // afterwards.
    return owner_.let_go(owner_.unknown_refs_);
}

}  // namespace

IDirectSound8* make_uninitialized_direct_sound(DeviceMaker maker, bool version8) {
    return new (std::nothrow) ComDirectSound(std::move(maker), version8);
}

HRESULT get_class_object(REFGUID clsid, REFIID riid, void** out, DeviceMaker maker,
                         std::atomic<long>* server_locks) {
    if (out == nullptr) return DSERR_INVALIDPARAM;
    *out = nullptr;
    const bool version8 = clsid == CLSID_DirectSound8;
    if (!version8 && !(clsid == CLSID_DirectSound)) return CLASS_E_CLASSNOTAVAILABLE;
    // The closure keeps its own maker and copies it into each object, so one factory can make
    // several. The IUnknown it returns is the IDirectSound8 base, not unknown_, so releasing it
    // lowers refs_.
    return hand_out_class_factory(
        [maker = std::move(maker), version8]() -> IUnknown* {
            return make_uninitialized_direct_sound(maker, version8);
        },
        riid, out, server_locks);
}

}  // namespace dsound
