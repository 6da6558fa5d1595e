// The bracket around every DirectSound call: the host's global lock, taken only while the host's
// lock-protection preference is on. The preference is read afresh for every bracket.
#pragma once

#include "platform/host_api.h"

class HostLockGuard {
public:
    HostLockGuard() : taken_(VOK_get_preference(kPrefLockProtection) != 0) {
        if (taken_) VOK_lock();
    }
    ~HostLockGuard() {
        if (taken_) VOK_unlock();
    }
    HostLockGuard(const HostLockGuard&) = delete;
    HostLockGuard& operator=(const HostLockGuard&) = delete;

private:
    bool taken_;
};
