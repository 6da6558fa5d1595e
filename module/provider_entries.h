// The provider-level entries: attributes, startup, error text, shutdown, preferences.
#pragma once

#include <cstdint>

#include "platform/provider_interface.h"

// The entries take the instance by reference only, so this declaration is enough and the header
// need not include core/provider_instance.h.
struct ProviderInstance;

inline constexpr uintptr_t kProviderVersion = 0x102;

uintptr_t PROVIDER_query_attribute_(ProviderInstance& instance, int32_t token);
int32_t Z3D_startup_(ProviderInstance& instance);
const char* Z3D_error_(ProviderInstance& instance);
int32_t Z3D_shutdown_(ProviderInstance& instance);
int32_t Z3D_set_provider_preference_(ProviderInstance& instance, int32_t token, const void* value);
