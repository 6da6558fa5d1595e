// The capture object, IDirectSoundCapture(8): made uninitialized by a class factory, or
// initialized by DirectSoundCaptureCreate and CaptureDevice::create.
#include <atomic>
#include <mutex>
#include <new>

#include "dsound/capture.h"
#include "dsound/capture_buffer.h"
#include "dsound/capture_core.h"

namespace dsound {

namespace {

// Holds no device until Initialize stores a core. Calls that need the device fetch the core first
// and then lock the core's mutex. version8_ does not change which interfaces are offered; it is
// only passed on to CaptureBuffer::create.
class ComCapture final : public IDirectSoundCapture {
public:
    ComCapture(CaptureMaker maker, bool version8) : maker_(std::move(maker)), version8_(version8) {}

    HRESULT ZAU_COM_CALL QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (riid == IID_IUnknown || riid == IID_IDirectSoundCapture) {
            AddRef();
            *object = static_cast<IDirectSoundCapture*>(this);
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG ZAU_COM_CALL AddRef() override { return refs_.fetch_add(1) + 1; }
    ULONG ZAU_COM_CALL Release() override {
        // The count is kept in a local because the object may be gone by the time it is returned.
        const ULONG left = refs_.fetch_sub(1) - 1;
        if (left == 0) delete this;
        return left;
    }

    HRESULT ZAU_COM_CALL CreateCaptureBuffer(const DSCBUFFERDESC* desc,
                                             IDirectSoundCaptureBuffer** buffer,
                                             IUnknown* outer) override {
        if (buffer == nullptr) return DSERR_INVALIDPARAM;
        *buffer = nullptr;
        if (outer != nullptr) return DSERR_NOAGGREGATION;
        // This local reference keeps the core, and so the mutex locked below, alive for the whole
        // call. It is declared before the lock guard, so the mutex is released first.
        std::shared_ptr<CaptureCore> c = core();
        if (!c) return DSERR_UNINITIALIZED;
        std::lock_guard lock(c->mutex);
        return CaptureBuffer::create(c, desc, version8_, buffer);
    }

    HRESULT ZAU_COM_CALL GetCaps(DSCCAPS* caps) override {
        if (caps == nullptr || caps->dwSize != sizeof(DSCCAPS)) return DSERR_INVALIDPARAM;
        std::shared_ptr<CaptureCore> c = core();
        if (!c) return DSERR_UNINITIALIZED;
        std::lock_guard lock(c->mutex);
        caps->dwFlags = 0;
        caps->dwFormats = c->driver().formats();
        caps->dwChannels = c->driver().channels();
        return DS_OK;
    }

    HRESULT ZAU_COM_CALL Initialize(const GUID* device) override {
        // Held while the maker runs, so two threads cannot both open a device, and core() waits
        // for the outcome. Every failure leaves core_ null, so the client may call Initialize
        // again.
        std::lock_guard lock(opening_);
        if (core_) return DSERR_ALREADYINITIALIZED;
        CaptureConfig config;
        const HRESULT made = maker_(device, config);
        if (made != DS_OK) return made;
        if (!config.driver) return DSERR_NODRIVER;
        try {
            core_ = std::make_shared<CaptureCore>(std::move(config));
        } catch (const std::bad_alloc&) {
            return DSERR_OUTOFMEMORY;
        }
        return DS_OK;
    }

    std::shared_ptr<CaptureCore> core() {
        std::lock_guard lock(opening_);
        return core_;
    }

private:
    ~ComCapture() = default;

    CaptureMaker maker_;
    const bool version8_;
    std::atomic<ULONG> refs_{1};
    std::mutex opening_;  // guards core_, which Initialize sets once
    std::shared_ptr<CaptureCore> core_;
};

}  // namespace

IDirectSoundCapture* make_uninitialized_capture(CaptureMaker maker, bool version8) {
    // refs_ starts at 1, and that reference belongs to the caller.
    return new (std::nothrow) ComCapture(std::move(maker), version8);
}

HRESULT create_capture(const GUID* device, CaptureMaker maker, bool version8,
                       IDirectSoundCapture** out) {
    *out = nullptr;
    IDirectSoundCapture* made = make_uninitialized_capture(std::move(maker), version8);
    if (made == nullptr) return DSERR_OUTOFMEMORY;
    const HRESULT r = made->Initialize(device);
    if (r != DS_OK) {
        // Drops the only reference, which deletes the object; `out` stays null.
        made->Release();
        return r;
    }
    *out = made;
    return DS_OK;
}

std::unique_ptr<CaptureDevice> CaptureDevice::create(CaptureConfig config, bool version8) {
    // The shared_ptr keeps the closure copyable, as std::function requires, and lets its const
    // call operator move the config out. That makes the maker good for one call, which is enough
    // because create_capture calls Initialize once.
    auto maker = [config = std::make_shared<CaptureConfig>(std::move(config))](const GUID*,
                                                                               CaptureConfig& out) {
        out = std::move(*config);
        return DS_OK;
    };
    IDirectSoundCapture* capture = nullptr;
    const HRESULT r = create_capture(nullptr, std::move(maker), version8, &capture);
    if (r != DS_OK) return nullptr;
    // The downcast holds because create_capture only hands out objects from
    // make_uninitialized_capture, which are ComCapture.
    auto core = static_cast<ComCapture*>(capture)->core();
    // The new CaptureDevice takes over the single reference and gives it back in its destructor.
    return std::unique_ptr<CaptureDevice>(new CaptureDevice(capture, std::move(core)));
}

CaptureDevice::CaptureDevice(IDirectSoundCapture* capture, std::shared_ptr<CaptureCore> core)
    : capture_(capture), core_(std::move(core)) {}

CaptureDevice::~CaptureDevice() {
    capture_->Release();
}

void CaptureDevice::advance_us(uint64_t us) {
    // The core locks its own mutex here, so the caller must not already hold it.
    core_->advance_us(us);
}

}  // namespace dsound
