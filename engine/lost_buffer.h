// The lost-buffer rule: repeat a call while it reports DSERR_BUFFERLOST, restoring first.
#pragma once

#include "engine/buffer_pool.h"
#include "engine/host_lock_guard.h"

inline void RestoreBuffer(IDirectSoundBuffer* buffer) {
    HostLockGuard bracket;
    buffer->Restore();
}

// `call` makes one attempt inside its own bracket and returns its result.
template <typename Call>
HRESULT RetryWhileLost(IDirectSoundBuffer* buffer, Call call) {
    HRESULT result = call();
    for (int restores = 0; result == DSERR_BUFFERLOST && restores < kMaxRestores; ++restores) {
        RestoreBuffer(buffer);
        result = call();
    }
    return result;
}
