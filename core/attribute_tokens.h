// The attribute tokens a provider answers, shared by the provider and the sample entries.
#pragma once

#include <cstdint>

inline constexpr int32_t kTokenName = -100;
inline constexpr int32_t kTokenVersion = -101;
inline constexpr int32_t kTokenMaxSamples = 0;
inline constexpr int32_t kTokenMuteAtMax = 1;
inline constexpr int32_t kTokenSampleBuffer = 2;
