// The two interface tables every provider registers, row by row in their fixed order.
#pragma once

#include <array>

#include "core/provider_instance.h"
#include "platform/zau_types.h"

inline constexpr char kAudioServices[] = "ZAU 3D audio services";
inline constexpr char kSampleServices[] = "ZAU 3D sample services";
inline constexpr int kAudioEntryCount = 45;
inline constexpr int kSampleEntryCount = 20;

std::array<InterfaceEntry, kAudioEntryCount> AudioServicesTable(ProviderVariant variant);
std::array<InterfaceEntry, kSampleEntryCount> SampleServicesTable(ProviderVariant variant);
