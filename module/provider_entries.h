// The provider-level entries: attributes, startup, error text, shutdown, preferences.
#pragma once

#include <cstdint>

#include "core/attribute_tokens.h"

// A forward declaration is enough, because the functions below take the instance by reference.
struct ProviderInstance;

// Answers the "Version" attribute, whose table row gives it the hexadecimal subtype.
inline constexpr uintptr_t kProviderVersion = 0x102;

uintptr_t QueryAttribute(ProviderInstance& instance, int32_t token);
int32_t Startup(ProviderInstance& instance);
const char* ErrorText(ProviderInstance& instance);
int32_t Shutdown(ProviderInstance& instance);
int32_t SetProviderPreference(ProviderInstance& instance, int32_t token, const void* value);
