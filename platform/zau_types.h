// Types shared by the host library and the modules it loads.
#pragma once

#include <cstdint>

#include "platform/zau_c_types.h"  // HPROVIDER, InterfaceEntry and its kinds

using HTIMER = int32_t;
using H3DSAMPLE = void*;
using H3DPOBJECT = void*;
using UserValue = uintptr_t;
using TimerCallback = void (*)(UserValue);
using EndOfSampleCallback = void (*)(UserValue);

// The client's description of sample data; a host's record may go on past these fields.
struct SoundInfo {
    int32_t format;
    const void* data;
    uint32_t data_len;
    int32_t rate;
    int32_t bits;
    int32_t channels;
};

inline constexpr int32_t kWaveFormatPcm = 1;

// Host preference numbers the providers use.
inline constexpr uint32_t kPrefLockProtection = 18;
inline constexpr uint32_t kPrefDirectSoundOutput = 37;
inline constexpr uint32_t kPrefUseWaveOut = 38;  // VOK_USE_WAVEOUT
