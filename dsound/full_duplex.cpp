/*
 * Joins a render device and a capture device behind one COM object. Initialize builds both halves
 * through the two makers given at construction and stores the devices only once every step has
 * succeeded. From then on QueryInterface hands requests for a device interface to the stored
 * device, while the buffers belong to the caller. One mutex covers the stored pair, so another
 * thread sees both devices or neither. create_full_duplex does construction and Initialize in one
 * call.
 */
#include "dsound/full_duplex.h"

#include <atomic>
#include <mutex>
#include <new>

namespace dsound {

namespace {

// Clears the caller's own pointer, so releasing it again, or releasing one that was never filled,
// does nothing.
template <class T>
void release(T*& object) {
    if (object != nullptr) object->Release();
    object = nullptr;
}

class FullDuplex final : public IDirectSoundFullDuplex {
public:
    FullDuplex(RenderMaker render, CaptureMaker capture)
        : render_maker_(std::move(render)), capture_maker_(std::move(capture)) {}

    HRESULT ZAU_COM_CALL QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (riid == IID_IUnknown || riid == IID_IDirectSoundFullDuplex) {
            AddRef();
            *object = static_cast<IDirectSoundFullDuplex*>(this);
            return S_OK;
        }
        // The object's own interfaces are answered above without the lock, since they depend only
        // on the atomic count. The device pointers can be written by a concurrent Initialize, so
        // they are read under it.
        std::lock_guard lock(mutex_);
        if (riid == IID_IDirectSound || riid == IID_IDirectSound8) {
            return render_ ? render_->QueryInterface(riid, object) : E_NOINTERFACE;
        }
        if (riid == IID_IDirectSoundCapture) {
            return capture_ ? capture_->QueryInterface(riid, object) : E_NOINTERFACE;
        }
        return E_NOINTERFACE;
    }
    ULONG ZAU_COM_CALL AddRef() override { return refs_.fetch_add(1) + 1; }
    ULONG ZAU_COM_CALL Release() override {
        const ULONG left = refs_.fetch_sub(1) - 1;
        // The count starts at 1 for the creator, so the last Release destroys the object, and the
        // destructor then drops both devices.
        if (left == 0) delete this;
        return left;
    }

    HRESULT ZAU_COM_CALL Initialize(const GUID* capture_device, const GUID* render_device,
                                    const DSCBUFFERDESC* capture_desc,
                                    const DSBUFFERDESC* render_desc, HWND window, DWORD level,
                                    IDirectSoundCaptureBuffer8** capture_buffer,
                                    IDirectSoundBuffer8** render_buffer) override {
        if (capture_buffer == nullptr || render_buffer == nullptr || capture_desc == nullptr ||
            render_desc == nullptr) {
            return DSERR_INVALIDPARAM;
        }
        *capture_buffer = nullptr;
        *render_buffer = nullptr;
        std::lock_guard lock(mutex_);
        // Only a successful call fills these members, so Initialize can be tried again after a
        // failure but not after a success.
        if (render_ || capture_) return DSERR_ALREADYINITIALIZED;
        IDirectSound8* render = nullptr;
        IDirectSoundCapture* capture = nullptr;
        IDirectSoundBuffer* played = nullptr;
        IDirectSoundCaptureBuffer* captured = nullptr;
        // The capture half first: without a capture device there is nothing to make.
        HRESULT r = create_capture(capture_device, capture_maker_, true, &capture);
        // Each later step runs only while r is still DS_OK. The first failure therefore skips the
        // rest and reaches the cleanup with its own code, and the pointers not yet filled are
        // still null.
        if (r == DS_OK) r = capture->CreateCaptureBuffer(capture_desc, &captured, nullptr);
        if (r == DS_OK) {
            r = captured->QueryInterface(IID_IDirectSoundCaptureBuffer8,
                                         reinterpret_cast<void**>(capture_buffer));
        }
        if (r == DS_OK) r = render_maker_(render_device, &render);
        if (r == DS_OK) r = render->SetCooperativeLevel(window, level);
        if (r == DS_OK) r = render->CreateSoundBuffer(render_desc, &played, nullptr);
        if (r == DS_OK) {
            r = played->QueryInterface(IID_IDirectSoundBuffer8,
                                       reinterpret_cast<void**>(render_buffer));
        }
        // These first interfaces were needed only to query for the newer ones. They are dropped on
        // success as well as failure, which leaves the caller's reference as the one this function
        // hands out for each buffer.
        release(played);
        release(captured);
        if (r != DS_OK) {
            // Buffers go before the devices that created them. Clearing the out pointers here also
            // keeps the caller from seeing a buffer that has been released.
            release(*render_buffer);
            release(*capture_buffer);
            release(render);
            release(capture);
            return r;
        }
        // The local references move into the members without an AddRef, and the destructor gives
        // them back. Releasing the locals here would leave the members dangling.
        render_ = render;
        capture_ = capture;
        return DS_OK;
    }

private:
    ~FullDuplex() {
        release(render_);
        release(capture_);
    }

    RenderMaker render_maker_;
    CaptureMaker capture_maker_;
    std::atomic<ULONG> refs_{1};
    std::mutex mutex_;  // Initialize against QueryInterface
    IDirectSound8* render_ = nullptr;
    IDirectSoundCapture* capture_ = nullptr;
};

}  // namespace

IDirectSoundFullDuplex* make_uninitialized_full_duplex(RenderMaker render, CaptureMaker capture) {
    // The nothrow form yields null when memory runs out, so no exception crosses to a COM caller
    // from this allocation.
    return new (std::nothrow) FullDuplex(std::move(render), std::move(capture));
}

HRESULT create_full_duplex(const GUID* capture_device, const GUID* render_device,
                           const DSCBUFFERDESC* capture_desc, const DSBUFFERDESC* render_desc,
                           HWND window, DWORD level, IDirectSoundFullDuplex** duplex,
                           IDirectSoundCaptureBuffer8** capture_buffer,
                           IDirectSoundBuffer8** render_buffer, IUnknown* outer, RenderMaker render,
                           CaptureMaker capture) {
    if (duplex == nullptr || capture_buffer == nullptr || render_buffer == nullptr) {
        return DSERR_INVALIDPARAM;
    }
    *duplex = nullptr;
    *capture_buffer = nullptr;
    *render_buffer = nullptr;
    // Checked after the out pointers are cleared, so a refused aggregation still leaves all three
    // null.
    if (outer != nullptr) return DSERR_NOAGGREGATION;
    IDirectSoundFullDuplex* made =
        make_uninitialized_full_duplex(std::move(render), std::move(capture));
    if (made == nullptr) return DSERR_OUTOFMEMORY;
    const HRESULT r = made->Initialize(capture_device, render_device, capture_desc, render_desc,
                                       window, level, capture_buffer, render_buffer);
    if (r != DS_OK) {
        // This is the only reference, so it destroys the object. The caller's duplex pointer stays
        // null because it is set only after Initialize succeeds.
        made->Release();
        return r;
    }
    *duplex = made;
    // The reference from construction passes to the caller.
    return DS_OK;
}

}  // namespace dsound
