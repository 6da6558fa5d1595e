// IDirectSound3DBuffer of a DSBCAPS_CTRL3D secondary buffer. Get returns the applied values: a
// deferred value shows only after CommitDeferredSettings.
#include <cmath>

#include "dsound/call_log.h"
#include "dsound/call_scope.h"
#include "dsound/device_impl.h"
#include "dsound/sound_buffer.h"
#include "dsound/validation.h"

namespace dsound {

namespace {

// Zero passes. The finite test is needed for infinity, which the comparison alone would let
// through.
bool distance_ok(float d) {
    return std::isfinite(d) && d >= 0.0f;
}

}  // namespace

// The common path of the setters for a single parameter. The caller works out `valid` beforehand,
// but it counts only after the prologue, so a result from the prologue wins over a bad value, and
// a bad value wins over a bad `apply`. T is deduced from both `slot` and `value`, so their types
// must match exactly or the call does not compile.
template <class T, class Args, class Assign>
HRESULT Buffer3D::set(const char* method, Args&& args, DWORD apply, bool valid,
                      std::optional<T> PendingBuffer3D::*slot, const T& value, Assign&& assign) {
    CallScope call(owner_.device_, this, method);
    call.args(args);
    // A result from the prologue ends the call before any state of the buffer is touched.
    if (auto r = call.prologue(owner_.alive_)) return *r;
    if (!valid) return call.refuse(DSERR_INVALIDPARAM, "a value outside its range");
    if (check_apply(apply) != DS_OK) {
        return call.refuse(DSERR_INVALIDPARAM, "apply %u is neither immediate nor deferred",
                           unsigned(apply));
    }
    std::optional<T>& pending = owner_.pending_.*slot;
    if (apply == DS3D_DEFERRED) {
        // Replaces an earlier deferred value: x = 1 and then x = 2, both deferred, leave only x =
        // 2 to commit. The applied parameters stay as they are.
        pending = value;
        return call.done(DS_OK);
    }
    // An immediate setting overwrites a deferred one of the same parameter.
    pending.reset();
    // With a minimum distance of 2 deferred and 5 now set at once, the reset above keeps a later
    // commit from bringing the 2 back.
    assign(owner_.params_.params3d, value);
    // push_params is given no value, so the assignment has to come before it.
    owner_.push_params();
    return call.done(DS_OK);
}

// The common path of the getters with one result: `read` picks the field out of the applied
// parameters. On failure `*out` is left untouched.
template <class T, class Args>
HRESULT Buffer3D::get(const char* method, T* out, Args&& read) {
    CallScope call(owner_.device_, this, method);
    if (auto r = call.prologue(owner_.alive_)) return *r;
    if (out == nullptr) return call.done(DSERR_INVALIDPARAM);
    *out = read(owner_.params_.params3d);
    return call.done(DS_OK);
}

HRESULT Buffer3D::QueryInterface(REFIID riid, void** object) {
    CallScope call(owner_.device_, this, "QueryInterface");
    call.args([&] { return iid_text(riid); });
    // Checked ahead of the prologue because the next step writes through the pointer; clearing it
    // that early means a call the prologue turns down still leaves null behind.
    if (object == nullptr) return call.done(DSERR_INVALIDPARAM);
    *object = nullptr;
    // Asks for more than the other methods do: the buffer must be alive and this interface must
    // still have a reference.
    if (auto r = call.prologue(owner_.alive_ && owner_.refs3d_ > 0)) return *r;
    return call.done(owner_.query(riid, object));
}

// A count that has reached zero is not raised again: the call is noted as misuse and returns 0.
// Otherwise the new count is returned, so 1 becomes 2 and the caller gets 2.
ULONG Buffer3D::AddRef() {
    CallScope call(owner_.device_, this, "AddRef");
    if (!owner_.alive_ || owner_.refs3d_ == 0) {
        owner_.device_.note_misuse("AddRef of a released 3D buffer");
        return 0;
    }
    return ++owner_.refs3d_;
}

ULONG Buffer3D::Release() {
    CallScope call(owner_.device_, this, "Release");
    // Goes through the owner with refs3d_, the same count AddRef raises, not a count kept in this
    // object.
    return owner_.release_interface(owner_.refs3d_, "3D buffer");
}

HRESULT Buffer3D::GetAllParameters(DS3DBUFFER* params) {
    CallScope call(owner_.device_, this, "GetAllParameters");
    if (auto r = call.prologue(owner_.alive_)) return *r;
    // The caller must fill in dwSize before the call, although the structure is an output. A wrong
    // size is refused before anything is written, so the copy cannot run past a smaller structure.
    if (params == nullptr || params->dwSize != sizeof(DS3DBUFFER)) {
        return call.done(DSERR_INVALIDPARAM);
    }
    *params = owner_.params_.params3d;
    return call.done(DS_OK);
}

HRESULT Buffer3D::GetConeAngles(DWORD* inside, DWORD* outside) {
    CallScope call(owner_.device_, this, "GetConeAngles");
    if (auto r = call.prologue(owner_.alive_)) return *r;
    // Either pointer may be null when the caller wants one angle only; the call is refused when
    // both are. That is why this getter does not use get, which takes a single result.
    if (inside == nullptr && outside == nullptr) return call.done(DSERR_INVALIDPARAM);
    if (inside != nullptr) *inside = owner_.params_.params3d.dwInsideConeAngle;
    if (outside != nullptr) *outside = owner_.params_.params3d.dwOutsideConeAngle;
    return call.done(DS_OK);
}

HRESULT Buffer3D::GetConeOrientation(D3DVECTOR* orientation) {
    return get("GetConeOrientation", orientation,
               [](const DS3DBUFFER& p) { return p.vConeOrientation; });
}

HRESULT Buffer3D::GetConeOutsideVolume(LONG* volume) {
    return get("GetConeOutsideVolume", volume,
               [](const DS3DBUFFER& p) { return p.lConeOutsideVolume; });
}

HRESULT Buffer3D::GetMaxDistance(D3DVALUE* distance) {
    return get("GetMaxDistance", distance, [](const DS3DBUFFER& p) { return p.flMaxDistance; });
}

HRESULT Buffer3D::GetMinDistance(D3DVALUE* distance) {
    return get("GetMinDistance", distance, [](const DS3DBUFFER& p) { return p.flMinDistance; });
}

HRESULT Buffer3D::GetMode(DWORD* mode) {
    return get("GetMode", mode, [](const DS3DBUFFER& p) { return p.dwMode; });
}

HRESULT Buffer3D::GetPosition(D3DVECTOR* position) {
    return get("GetPosition", position, [](const DS3DBUFFER& p) { return p.vPosition; });
}

HRESULT Buffer3D::GetVelocity(D3DVECTOR* velocity) {
    return get("GetVelocity", velocity, [](const DS3DBUFFER& p) { return p.vVelocity; });
}

// Works on the whole block, so it has no single slot to hand to set. Everything is checked before
// anything is stored: one bad field refuses the block and leaves both the applied and the deferred
// values as they were.
HRESULT Buffer3D::SetAllParameters(const DS3DBUFFER* params, DWORD apply) {
    CallScope call(owner_.device_, this, "SetAllParameters");
    call.args([&] { return apply_text(apply); });
    if (auto r = call.prologue(owner_.alive_)) return *r;
    if (params == nullptr || check_apply(apply) != DS_OK || check_buffer3d(*params) != DS_OK) {
        return call.done(DSERR_INVALIDPARAM);
    }
    if (apply == DS3D_DEFERRED) {
        owner_.pending_.set_all(*params);
        return call.done(DS_OK);
    }
    // The new block covers every parameter, so every deferred value is dropped. A position
    // deferred earlier would otherwise replace the new one at the next commit.
    owner_.pending_ = PendingBuffer3D{};
    owner_.params_.params3d = *params;
    owner_.push_params();
    return call.done(DS_OK);
}

HRESULT Buffer3D::SetConeAngles(DWORD inside, DWORD outside, DWORD apply) {
    // The angles are unsigned, so an upper bound is enough: -1 arrives as 4294967295 and is
    // refused, while 360 is the largest angle accepted.
    const bool valid = inside <= DS3D_MAXCONEANGLE && outside <= DS3D_MAXCONEANGLE;
    // Both angles share one slot as a pair, so a deferred change holds them together and a later
    // call replaces both.
    return set(
        "SetConeAngles",
        [&] {
            return std::to_string(inside) + ", " + std::to_string(outside) + ", " +
                   apply_text(apply);
        },
        apply, valid, &PendingBuffer3D::cone_angles, std::make_pair(inside, outside),
        [](DS3DBUFFER& p, const std::pair<DWORD, DWORD>& v) {
            p.dwInsideConeAngle = v.first;
            p.dwOutsideConeAngle = v.second;
        });
}

// The vector is stored with the length it was given; it is not normalised here.
HRESULT Buffer3D::SetConeOrientation(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) {
    return set(
        "SetConeOrientation", [&] { return vector_text(x, y, z) + ", " + apply_text(apply); },
        apply, finite_vector(x, y, z), &PendingBuffer3D::cone_orientation, D3DVECTOR{x, y, z},
        [](DS3DBUFFER& p, const D3DVECTOR& v) { p.vConeOrientation = v; });
}

HRESULT Buffer3D::SetConeOutsideVolume(LONG volume, DWORD apply) {
    // The volume is an attenuation in hundredths of a decibel, from -10000 to 0: -600 is accepted
    // as 6 dB down, and 1 is refused.
    const bool valid = volume >= DSBVOLUME_MIN && volume <= DSBVOLUME_MAX;
    return set(
        "SetConeOutsideVolume", [&] { return std::to_string(volume) + ", " + apply_text(apply); },
        apply, valid, &PendingBuffer3D::cone_outside_volume, volume,
        [](DS3DBUFFER& p, LONG v) { p.lConeOutsideVolume = v; });
}

HRESULT Buffer3D::SetMaxDistance(D3DVALUE distance, DWORD apply) {
    return set(
        "SetMaxDistance", [&] { return float_text(distance) + ", " + apply_text(apply); }, apply,
        distance_ok(distance), &PendingBuffer3D::max_distance, distance,
        [](DS3DBUFFER& p, D3DVALUE v) { p.flMaxDistance = v; });
}

// Has a slot apart from the maximum distance, so setting one at once leaves a deferred value of
// the other waiting.
HRESULT Buffer3D::SetMinDistance(D3DVALUE distance, DWORD apply) {
    return set(
        "SetMinDistance", [&] { return float_text(distance) + ", " + apply_text(apply); }, apply,
        distance_ok(distance), &PendingBuffer3D::min_distance, distance,
        [](DS3DBUFFER& p, D3DVALUE v) { p.flMinDistance = v; });
}

// The modes are numbered from 0 (normal) through 1 (head-relative) to 2 (disabled), so the one
// comparison refuses 3 and above.
HRESULT Buffer3D::SetMode(DWORD mode, DWORD apply) {
    return set(
        "SetMode", [&] { return std::to_string(mode) + ", " + apply_text(apply); }, apply,
        mode <= DS3DMODE_DISABLE, &PendingBuffer3D::mode, mode,
        [](DS3DBUFFER& p, DWORD v) { p.dwMode = v; });
}

// The three coordinates travel as one value: a caller who wants to move along x alone must pass
// the current y and z again.
HRESULT Buffer3D::SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) {
    return set(
        "SetPosition", [&] { return vector_text(x, y, z) + ", " + apply_text(apply); }, apply,
        finite_vector(x, y, z), &PendingBuffer3D::position, D3DVECTOR{x, y, z},
        [](DS3DBUFFER& p, const D3DVECTOR& v) { p.vPosition = v; });
}

// Only stores the velocity; the position in params3d is not changed by it.
HRESULT Buffer3D::SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) {
    return set(
        "SetVelocity", [&] { return vector_text(x, y, z) + ", " + apply_text(apply); }, apply,
        finite_vector(x, y, z), &PendingBuffer3D::velocity, D3DVECTOR{x, y, z},
        [](DS3DBUFFER& p, const D3DVECTOR& v) { p.vVelocity = v; });
}

}  // namespace dsound
