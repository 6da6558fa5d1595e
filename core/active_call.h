// The bracket of every entry that uses a provider's listener, voices or buffers: admitted only
// while the provider is active, and waited for by deactivation before it lets anything go. A
// call refused here does what it does on an inactive provider.
#pragma once

#include "core/provider_instance.h"
#include "core/voice_table.h"

class ActiveCall {
public:
    // Null, or a provider that is not active: refused.
    explicit ActiveCall(ProviderInstance* instance);
    explicit ActiveCall(ProviderInstance& instance) : ActiveCall(&instance) {}
    ~ActiveCall();
    ActiveCall(const ActiveCall&) = delete;
    ActiveCall& operator=(const ActiveCall&) = delete;

    explicit operator bool() const { return instance_ != nullptr; }

private:
    ProviderInstance* instance_ = nullptr;
};

// A voice handle of either provider for the length of an entry: voice() and owner() are null
// unless the handle names a voice of an active provider, which then stays active.
class ActiveVoice {
public:
    explicit ActiveVoice(const void* handle) : ref_(ResolveVoice(handle)), call_(ref_.owner) {}

    Sample3D* voice() const { return call_ ? ref_.voice : nullptr; }
    ProviderInstance* owner() const { return call_ ? ref_.owner : nullptr; }

private:
    VoiceRef ref_;
    ActiveCall call_;
};

// Moves the provider from `from` to Activity::Changing; false when it was not in `from`.
bool BeginChange(ProviderInstance& instance, int32_t from);
// Ends a change in `to` (Activity::Active or Activity::Inactive).
void EndChange(ProviderInstance& instance, int32_t to);
// Waits, in one-millisecond sleeps, until no admitted call is still running; false when one still
// is after `most_sleeps` of them (it may be waiting for a lock the caller holds).
bool WaitForActiveCalls(ProviderInstance& instance, int32_t most_sleeps);
bool IsActive(const ProviderInstance& instance);
