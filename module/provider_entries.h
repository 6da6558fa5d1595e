// The provider-level entries: attributes, startup, error text, shutdown, preferences.
#pragma once

#include <cstdint>

struct ProviderInstance;

inline constexpr int32_t kTokenName = -100;
inline constexpr int32_t kTokenVersion = -101;
inline constexpr int32_t kTokenMaxSamples = 0;
inline constexpr int32_t kTokenMuteAtMax = 1;
inline constexpr int32_t kTokenSampleBuffer = 2;
inline constexpr uintptr_t kProviderVersion = 0x102;

uintptr_t QueryAttribute(ProviderInstance& instance, int32_t token);
int32_t Startup(ProviderInstance& instance);
const char* ErrorText(ProviderInstance& instance);
int32_t Shutdown(ProviderInstance& instance);
int32_t SetProviderPreference(ProviderInstance& instance, int32_t token, const void* value);
