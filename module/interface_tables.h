// The two interface tables every provider registers, made row by row from their declaration.
#pragma once

#include <array>

#include "core/provider_instance.h"
#include "platform/provider_interface.h"

std::array<InterfaceEntry, kAudioEntryCount> AudioServicesTable(ProviderVariant variant);
std::array<InterfaceEntry, kSampleEntryCount> SampleServicesTable(ProviderVariant variant);
