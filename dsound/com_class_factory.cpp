/*
 * Wraps an ObjectMaker in a reference-counted COM class factory and gives it out through
 * QueryInterface. The factory is born with one reference, which hand_out_class_factory holds
 * during the query and then drops: a successful query leaves the caller's reference as the
 * remaining one, a refused one frees the factory at once. CreateInstance treats each new object
 * the same way.
 */
#include "dsound/com_class_factory.h"

#include <new>

namespace dsound {

namespace {

class ClassFactory final : public IClassFactory {
public:
    ClassFactory(ObjectMaker make, std::atomic<long>* server_locks)
        : make_(std::move(make)), server_locks_(server_locks) {}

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
        // fetch_sub gives the count before the subtraction, so the thread that sees 1 gets left ==
        // 0 and deletes. The local is returned because refs_ is gone by then.
        if (left == 0) delete this;
        return left;
    }

    HRESULT ZAU_COM_CALL CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        if (object == nullptr) return DSERR_INVALIDPARAM;
        *object = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        IUnknown* made = make_();
        if (made == nullptr) return E_OUTOFMEMORY;
        const HRESULT r = made->QueryInterface(riid, object);
        made->Release();  // the client's reference, if any, is the one QueryInterface gave
        return r;
    }
    HRESULT ZAU_COM_CALL LockServer(BOOL lock) override {
        // The counter is held by plain pointer, so it has to outlive the factory.
        if (server_locks_ != nullptr) *server_locks_ += lock ? 1 : -1;
        return S_OK;
    }

private:
    ~ClassFactory() = default;

    ObjectMaker make_;
    std::atomic<long>* server_locks_;
    std::atomic<ULONG> refs_{1};
};

}  // namespace

HRESULT hand_out_class_factory(ObjectMaker make, REFIID riid, void** out,
                               std::atomic<long>* server_locks) {
    auto* factory = new (std::nothrow) ClassFactory(std::move(make), server_locks);
    if (factory == nullptr) return E_OUTOFMEMORY;
    const HRESULT r = factory->QueryInterface(riid, out);
    factory->Release();
    return r;
}

}  // namespace dsound
