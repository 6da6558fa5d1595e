// DS3D_DEFERRED values waiting for CommitDeferredSettings, one slot per parameter so an immediate
// setting of a parameter can overwrite its deferred value, as documented.
#pragma once

#include <optional>
#include <utility>

#include "platform/dsound_api.h"

namespace dsound {

struct PendingBuffer3D {
    std::optional<D3DVECTOR> position;
    std::optional<D3DVECTOR> velocity;
    std::optional<std::pair<DWORD, DWORD>> cone_angles;
    std::optional<D3DVECTOR> cone_orientation;
    std::optional<LONG> cone_outside_volume;
    std::optional<D3DVALUE> min_distance;
    std::optional<D3DVALUE> max_distance;
    std::optional<DWORD> mode;

    // Moves every pending value into `applied`; true when there was one.
    bool commit(DS3DBUFFER& applied);
    void set_all(const DS3DBUFFER& params);
};

struct PendingListener {
    std::optional<D3DVECTOR> position;
    std::optional<D3DVECTOR> velocity;
    std::optional<std::pair<D3DVECTOR, D3DVECTOR>> orientation;  // front, top
    std::optional<D3DVALUE> distance_factor;
    std::optional<D3DVALUE> rolloff_factor;
    std::optional<D3DVALUE> doppler_factor;

    bool commit(DS3DLISTENER& applied);
    void set_all(const DS3DLISTENER& params);
};

DS3DBUFFER default_buffer3d();
DS3DLISTENER default_listener();

}  // namespace dsound
