// Binding a provider to the host's DirectSound output, and letting it go.
#pragma once

#include <cstdint>

#include "platform/zau_types.h"

struct ProviderInstance;

// The timer routines of this provider, handed to the host's timers.
struct ProviderTimers {
    TimerCallback motion;
    TimerCallback streaming;
};

int32_t Activate(ProviderInstance& instance, const ProviderTimers& timers);
int32_t Deactivate(ProviderInstance& instance);
