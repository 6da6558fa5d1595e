/*
 * Holds deferred 3D settings in optional slots and writes them into the applied structures on
 * commit. A slot that is empty leaves its applied value alone, and a committed slot is emptied, so
 * a second commit with nothing new set changes nothing and returns false. set_all fills the slots
 * from a whole structure, replacing what was waiting there. The two default functions build the
 * starting parameters for a buffer and a listener.
 */
#include "dsound/pending3d.h"

namespace dsound {

namespace {

// Applies the value before clearing the slot, since the callback receives a reference into it.
template <class T, class Apply>
bool take(std::optional<T>& pending, Apply&& apply) {
    if (!pending) return false;
    apply(*pending);
    pending.reset();
    return true;
}

}  // namespace

bool PendingBuffer3D::commit(DS3DBUFFER& a) {
    bool any = false;
    // The |= operator evaluates its right side even when any is already true; a short-circuiting
    // || would leave later slots uncommitted.
    any |= take(position, [&](const D3DVECTOR& v) { a.vPosition = v; });
    any |= take(velocity, [&](const D3DVECTOR& v) { a.vVelocity = v; });
    // Both angles share one slot, so they are applied together.
    any |= take(cone_angles, [&](const std::pair<DWORD, DWORD>& v) {
        a.dwInsideConeAngle = v.first;
        a.dwOutsideConeAngle = v.second;
    });
    any |= take(cone_orientation, [&](const D3DVECTOR& v) { a.vConeOrientation = v; });
    any |= take(cone_outside_volume, [&](LONG v) { a.lConeOutsideVolume = v; });
    any |= take(min_distance, [&](D3DVALUE v) { a.flMinDistance = v; });
    any |= take(max_distance, [&](D3DVALUE v) { a.flMaxDistance = v; });
    any |= take(mode, [&](DWORD v) { a.dwMode = v; });
    return any;
}

// Changes the pending slots alone; the applied structure follows at the next commit. dwSize has no
// slot and is not carried over.
void PendingBuffer3D::set_all(const DS3DBUFFER& p) {
    position = p.vPosition;
    velocity = p.vVelocity;
    cone_angles = std::make_pair(p.dwInsideConeAngle, p.dwOutsideConeAngle);
    cone_orientation = p.vConeOrientation;
    cone_outside_volume = p.lConeOutsideVolume;
    min_distance = p.flMinDistance;
    max_distance = p.flMaxDistance;
    mode = p.dwMode;
}

bool PendingListener::commit(DS3DLISTENER& a) {
    bool any = false;
    any |= take(position, [&](const D3DVECTOR& v) { a.vPosition = v; });
    any |= take(velocity, [&](const D3DVECTOR& v) { a.vVelocity = v; });
    // Front and top travel as a pair, so a commit cannot leave a new front beside an old top.
    any |= take(orientation, [&](const std::pair<D3DVECTOR, D3DVECTOR>& v) {
        a.vOrientFront = v.first;
        a.vOrientTop = v.second;
    });
    any |= take(distance_factor, [&](D3DVALUE v) { a.flDistanceFactor = v; });
    any |= take(rolloff_factor, [&](D3DVALUE v) { a.flRolloffFactor = v; });
    any |= take(doppler_factor, [&](D3DVALUE v) { a.flDopplerFactor = v; });
    return any;
}

void PendingListener::set_all(const DS3DLISTENER& p) {
    position = p.vPosition;
    velocity = p.vVelocity;
    orientation = std::make_pair(p.vOrientFront, p.vOrientTop);
    distance_factor = p.flDistanceFactor;
    rolloff_factor = p.flRolloffFactor;
    doppler_factor = p.flDopplerFactor;
}

DS3DBUFFER default_buffer3d() {
    // Value-initialisation supplies the zero position and velocity that are not set below.
    DS3DBUFFER p{};
    p.dwSize = sizeof(DS3DBUFFER);
    p.dwInsideConeAngle = DS3D_DEFAULTCONEANGLE;
    p.dwOutsideConeAngle = DS3D_DEFAULTCONEANGLE;
    p.vConeOrientation = {0.0f, 0.0f, 1.0f};
    p.lConeOutsideVolume = DS3D_DEFAULTCONEOUTSIDEVOLUME;
    p.flMinDistance = DS3D_DEFAULTMINDISTANCE;
    p.flMaxDistance = DS3D_DEFAULTMAXDISTANCE;
    p.dwMode = DS3DMODE_NORMAL;
    return p;
}

DS3DLISTENER default_listener() {
    DS3DLISTENER p{};
    p.dwSize = sizeof(DS3DLISTENER);
    // Facing +z with +y up, in DirectSound's left-handed axes.
    p.vOrientFront = {0.0f, 0.0f, 1.0f};
    p.vOrientTop = {0.0f, 1.0f, 0.0f};
    p.flDistanceFactor = DS3D_DEFAULTDISTANCEFACTOR;
    p.flRolloffFactor = DS3D_DEFAULTROLLOFFFACTOR;
    p.flDopplerFactor = DS3D_DEFAULTDOPPLERFACTOR;
    return p;
}

}  // namespace dsound
