#include "dsound/capture_class_factory.h"

#include <new>

namespace dsound {

namespace {

class CaptureClassFactory final : public IClassFactory {
public:
    CaptureClassFactory(const GUID& clsid, CaptureMaker capture, RenderMaker render,
                        std::atomic<long>* server_locks)
        : clsid_(clsid),
          capture_(std::move(capture)),
          render_(std::move(render)),
          server_locks_(server_locks) {}

    HRESULT ZAU_COM_CALL QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            AddRef();
            *object = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG ZAU_COM_CALL AddRef() override { return refs_.fetch_add(1) + 1; }
    ULONG ZAU_COM_CALL Release() override {
        const ULONG left = refs_.fetch_sub(1) - 1;
        if (left == 0) delete this;
        return left;
    }

    HRESULT ZAU_COM_CALL CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        IUnknown* made = nullptr;
        if (clsid_ == CLSID_DirectSoundFullDuplex) {
            made = make_uninitialized_full_duplex(render_, capture_);
        } else {
            made = make_uninitialized_capture(capture_, clsid_ == CLSID_DirectSoundCapture8);
        }
        if (made == nullptr) return E_OUTOFMEMORY;
        const HRESULT r = made->QueryInterface(riid, object);
        made->Release();  // the client's reference, if any, is the one QueryInterface gave
        return r;
    }
    HRESULT ZAU_COM_CALL LockServer(BOOL lock) override {
        if (server_locks_ != nullptr) *server_locks_ += lock ? 1 : -1;
        return S_OK;
    }

private:
    ~CaptureClassFactory() = default;

    const GUID clsid_;
    CaptureMaker capture_;
    RenderMaker render_;
    std::atomic<long>* server_locks_;
    std::atomic<ULONG> refs_{1};
};

}  // namespace

bool is_capture_class(REFGUID clsid) {
    return clsid == CLSID_DirectSoundCapture || clsid == CLSID_DirectSoundCapture8 ||
           clsid == CLSID_DirectSoundFullDuplex;
}

HRESULT get_capture_class_object(REFGUID clsid, REFIID riid, void** out, CaptureMaker capture,
                                 RenderMaker render, std::atomic<long>* server_locks) {
    if (out == nullptr) return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (!is_capture_class(clsid)) return CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new (std::nothrow)
        CaptureClassFactory(clsid, std::move(capture), std::move(render), server_locks);
    if (factory == nullptr) return E_OUTOFMEMORY;
    const HRESULT r = factory->QueryInterface(riid, out);
    factory->Release();
    return r;
}

}  // namespace dsound
