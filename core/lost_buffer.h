// The lost-buffer rule: repeat a call while it reports DSERR_BUFFERLOST, restoring first.
#pragma once

#include "core/host_lock_guard.h"
#include "platform/dsound_api.h"

// A buffer that stays lost through this many restores is given up on rather than spun on.
inline constexpr int kMaxRestores = 64;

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
