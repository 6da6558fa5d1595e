// IDirectSound3DListener of the primary buffer. Get returns the applied values: a deferred value
// shows only after CommitDeferredSettings.
#include <cmath>

#include "dsound/call_scope.h"
#include "dsound/device_impl.h"
#include "dsound/primary_buffer.h"
#include "dsound/validation.h"

namespace dsound {

namespace {

// Both bounds are inside the range. NaN and the infinities are refused whatever the limits are.
bool in_range(float value, float low, float high) {
    return std::isfinite(value) && value >= low && value <= high;
}

}  // namespace

// Sends the whole applied set even when one value changed, and nothing that is still pending. Each
// change of applied_ has to be followed by this call, or the getters and the renderer would
// disagree.
void Listener::push() {
    owner_.device_.renderer().set_listener(ListenerParams{applied_});
}

bool Listener::commit_deferred() {
    // When nothing was committed the renderer is left alone, and the caller learns it from the
    // result.
    if (!pending_.commit(applied_)) return false;
    push();
    return true;
}

// The common path of the setters for a single parameter. The caller works out valid from the
// arguments alone and names the pending slot; assign writes the matching field of applied_.
// Liveness is tested first, then the value, then apply, and a refusal at any of these changes
// nothing.
template <class T, class Args, class Assign>
HRESULT Listener::set(const char* method, Args&& args, DWORD apply, bool valid,
                      std::optional<T>& pending, const T& value, Assign&& assign) {
    CallScope call(owner_.device_, this, method);
    call.args(args);
    if (auto r = call.prologue(owner_.listener_alive())) return *r;
    if (!valid) return call.refuse(DSERR_INVALIDPARAM, "a value outside its range");
    // Past this test apply has one of two values, so whatever is not DS3D_DEFERRED below is
    // immediate.
    if (check_apply(apply) != DS_OK) {
        return call.refuse(DSERR_INVALIDPARAM, "apply %u is neither immediate nor deferred",
                           unsigned(apply));
    }
    if (apply == DS3D_DEFERRED) {
        // A later deferred value replaces an earlier one, and neither applied_ nor the renderer
        // sees it yet.
        pending = value;
        return call.done(DS_OK);
    }
    // An immediate setting overwrites a deferred one of the same parameter.
    pending.reset();
    // Suppose a factor of 2 is pending and 3 is set immediately: the slot is emptied and 3
    // applied, so a later commit does not bring the 2 back.
    assign(applied_, value);
    push();
    return call.done(DS_OK);
}

HRESULT Listener::QueryInterface(REFIID riid, void** object) {
    CallScope call(owner_.device_, this, "QueryInterface");
    call.args([&] { return iid_text(riid); });
    if (object == nullptr) return call.done(DSERR_INVALIDPARAM);
    *object = nullptr;
    if (auto r = call.prologue(owner_.listener_alive())) return *r;
    // The owner decides which interfaces exist and counts the reference, so the listener keeps no
    // list of its own.
    return call.done(owner_.query(riid, object));
}

ULONG Listener::AddRef() {
    CallScope call(owner_.device_, this, "AddRef");
    // The listener's count lives in its owner, apart from the listener object itself. Once at zero
    // it cannot be raised from here.
    if (owner_.listener_refs_ == 0) {
        owner_.device_.note_misuse("AddRef of a released listener");
        return 0;
    }
    return ++owner_.listener_refs_;
}

ULONG Listener::Release() {
    CallScope call(owner_.device_, this, "Release");
    if (owner_.listener_refs_ == 0) {
        owner_.device_.note_misuse("Release of a listener with no reference left");
        return 0;
    }
    // Only the count drops; the listener object and its applied values are not destroyed by this
    // call. The test above keeps the unsigned count from wrapping.
    return --owner_.listener_refs_;
}

HRESULT Listener::GetAllParameters(DS3DLISTENER* params) {
    CallScope call(owner_.device_, this, "GetAllParameters");
    if (auto r = call.prologue(owner_.listener_alive())) return *r;
    // dwSize must be set by the client, even though the structure is otherwise output.
    if (params == nullptr || params->dwSize != sizeof(DS3DLISTENER)) {
        return call.done(DSERR_INVALIDPARAM);
    }
    *params = applied_;
    return call.done(DS_OK);
}

namespace {

// Shared by the getters with one output. The value comes in by reference so that it is copied
// inside the call scope, at the assignment, and not earlier when the arguments are formed.
template <class T>
HRESULT get_value(DeviceImpl& device, const void* self, bool alive, const char* method, T* out,
                  const T& value) {
    CallScope call(device, self, method);
    if (auto r = call.prologue(alive)) return *r;
    if (out == nullptr) return call.done(DSERR_INVALIDPARAM);
    *out = value;
    return call.done(DS_OK);
}

}  // namespace

HRESULT Listener::GetDistanceFactor(D3DVALUE* factor) {
    return get_value(owner_.device_, this, owner_.listener_alive(), "GetDistanceFactor", factor,
                     applied_.flDistanceFactor);
}

HRESULT Listener::GetDopplerFactor(D3DVALUE* factor) {
    return get_value(owner_.device_, this, owner_.listener_alive(), "GetDopplerFactor", factor,
                     applied_.flDopplerFactor);
}

HRESULT Listener::GetRolloffFactor(D3DVALUE* factor) {
    return get_value(owner_.device_, this, owner_.listener_alive(), "GetRolloffFactor", factor,
                     applied_.flRolloffFactor);
}

HRESULT Listener::GetPosition(D3DVECTOR* position) {
    return get_value(owner_.device_, this, owner_.listener_alive(), "GetPosition", position,
                     applied_.vPosition);
}

HRESULT Listener::GetVelocity(D3DVECTOR* velocity) {
    return get_value(owner_.device_, this, owner_.listener_alive(), "GetVelocity", velocity,
                     applied_.vVelocity);
}

// Has two outputs and so cannot use get_value().
HRESULT Listener::GetOrientation(D3DVECTOR* front, D3DVECTOR* top) {
    CallScope call(owner_.device_, this, "GetOrientation");
    if (auto r = call.prologue(owner_.listener_alive())) return *r;
    // Both pointers are tested before either is written, so a refused call leaves both vectors
    // untouched.
    if (front == nullptr || top == nullptr) return call.done(DSERR_INVALIDPARAM);
    *front = applied_.vOrientFront;
    *top = applied_.vOrientTop;
    return call.done(DS_OK);
}

HRESULT Listener::SetAllParameters(const DS3DLISTENER* params, DWORD apply) {
    CallScope call(owner_.device_, this, "SetAllParameters");
    call.args([&] { return apply_text(apply); });
    if (auto r = call.prologue(owner_.listener_alive())) return *r;
    // The order counts: check_listener() receives a dereferenced pointer, so the null test has to
    // come first. One bad field refuses the whole set.
    if (params == nullptr || check_apply(apply) != DS_OK || check_listener(*params) != DS_OK) {
        return call.done(DSERR_INVALIDPARAM);
    }
    if (apply == DS3D_DEFERRED) {
        // The applied values stay as they are, so GetAllParameters still returns the old set until
        // the commit.
        pending_.set_all(*params);
        return call.done(DS_OK);
    }
    // An immediate full set overrides each pending parameter, so all are dropped together; one
    // left over would undo part of this set at the next commit.
    pending_ = PendingListener{};
    applied_ = *params;
    push();
    return call.done(DS_OK);
}

// The range is tested here, but a failure is reported by set(), after its liveness test. The
// lambda names the one field to change.
HRESULT Listener::SetDistanceFactor(D3DVALUE factor, DWORD apply) {
    return set(
        "SetDistanceFactor", [&] { return float_text(factor) + ", " + apply_text(apply); }, apply,
        in_range(factor, DS3D_MINDISTANCEFACTOR, DS3D_MAXDISTANCEFACTOR), pending_.distance_factor,
        factor, [](DS3DLISTENER& p, D3DVALUE v) { p.flDistanceFactor = v; });
}

HRESULT Listener::SetDopplerFactor(D3DVALUE factor, DWORD apply) {
    return set(
        "SetDopplerFactor", [&] { return float_text(factor) + ", " + apply_text(apply); }, apply,
        in_range(factor, DS3D_MINDOPPLERFACTOR, DS3D_MAXDOPPLERFACTOR), pending_.doppler_factor,
        factor, [](DS3DLISTENER& p, D3DVALUE v) { p.flDopplerFactor = v; });
}

HRESULT Listener::SetRolloffFactor(D3DVALUE factor, DWORD apply) {
    return set(
        "SetRolloffFactor", [&] { return float_text(factor) + ", " + apply_text(apply); }, apply,
        in_range(factor, DS3D_MINROLLOFFFACTOR, DS3D_MAXROLLOFFFACTOR), pending_.rolloff_factor,
        factor, [](DS3DLISTENER& p, D3DVALUE v) { p.flRolloffFactor = v; });
}

// Front and top travel as one pair with one pending slot. A commit can therefore not combine a new
// front with an old top, which might not form a valid orientation although each pair was checked.
HRESULT Listener::SetOrientation(D3DVALUE front_x, D3DVALUE front_y, D3DVALUE front_z,
                                 D3DVALUE top_x, D3DVALUE top_y, D3DVALUE top_z, DWORD apply) {
    const D3DVECTOR front{front_x, front_y, front_z};
    const D3DVECTOR top{top_x, top_y, top_z};
    return set(
        "SetOrientation",
        [&] {
            return vector_text(front_x, front_y, front_z) + ", " +
                   vector_text(top_x, top_y, top_z) + ", " + apply_text(apply);
        },
        apply, check_orientation(front, top) == DS_OK, pending_.orientation,
        std::make_pair(front, top),
        [](DS3DLISTENER& p, const std::pair<D3DVECTOR, D3DVECTOR>& v) {
            p.vOrientFront = v.first;
            p.vOrientTop = v.second;
        });
}

// A position has no limits to compare with, so finite_vector() is the only test of the value.
HRESULT Listener::SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) {
    return set(
        "SetPosition", [&] { return vector_text(x, y, z) + ", " + apply_text(apply); }, apply,
        finite_vector(x, y, z), pending_.position, D3DVECTOR{x, y, z},
        [](DS3DLISTENER& p, const D3DVECTOR& v) { p.vPosition = v; });
}

HRESULT Listener::SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) {
    return set(
        "SetVelocity", [&] { return vector_text(x, y, z) + ", " + apply_text(apply); }, apply,
        finite_vector(x, y, z), pending_.velocity, D3DVECTOR{x, y, z},
        [](DS3DLISTENER& p, const D3DVECTOR& v) { p.vVelocity = v; });
}

HRESULT Listener::CommitDeferredSettings() {
    CallScope call(owner_.device_, this, "CommitDeferredSettings");
    if (auto r = call.prologue(owner_.listener_alive())) return *r;
    // Goes through the device instead of this listener's own commit_deferred(), because the 3D
    // buffers' deferred settings must take effect in the same step. The call succeeds even when
    // nothing was pending.
    owner_.device_.commit_deferred();
    return call.done(DS_OK);
}

}  // namespace dsound
