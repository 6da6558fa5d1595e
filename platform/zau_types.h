// Types shared by the host library and the modules it loads.
#pragma once

#include <cstdint>

using HPROVIDER = uint32_t;
using HTIMER = int32_t;
using H3DSAMPLE = void*;
using H3DPOBJECT = void*;
using UserValue = uintptr_t;
using TimerCallback = void (*)(UserValue);
using EndOfSampleCallback = void (*)(UserValue);

// One row of an interface table; the host copies rows during registration.
struct InterfaceEntry {
    int32_t kind;
    const char* name;
    uintptr_t value;  // function address, or the token of an attribute or preference
    int32_t subtype;
};

inline constexpr int32_t kEntryFunction = 0;
inline constexpr int32_t kEntryAttribute = 1;
inline constexpr int32_t kEntryPreference = 2;

// How the host shows an attribute's or preference's value.
inline constexpr int32_t kSubtypeDecimal = 2;
inline constexpr int32_t kSubtypeHex = 3;
inline constexpr int32_t kSubtypeText = 7;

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
