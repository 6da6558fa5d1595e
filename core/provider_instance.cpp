/*
 * Owns the two provider records in static storage and hands out references, so callers share and
 * change the same record.
 */
#include "core/provider_instance.h"

#include "core/shared_field.h"

namespace {

constinit ProviderInstance g_software{.variant = ProviderVariant::Software};
constinit ProviderInstance g_hardware{.variant = ProviderVariant::Hardware};
constinit HPROVIDER g_second_handle = 0;

}  // namespace

ProviderInstance& Instance(ProviderVariant variant) {
    return variant == ProviderVariant::Hardware ? g_hardware : g_software;
}

// Told apart by address, so the argument must be one of the two records, not a copy.
ProviderInstance& OtherInstance(const ProviderInstance& instance) {
    return &instance == &g_software ? g_hardware : g_software;
}

int32_t VoiceLimit(const ProviderInstance& instance) {
    const int32_t capacity =
        instance.variant == ProviderVariant::Hardware ? kMaxVoices : kSoftwareVoices;
    // Read once, so the tests and the result use the same number: 40 gives 16 for Software and 40
    // for Hardware, and -3 gives 0.
    const int32_t count = LoadField(instance.voice_count);
    if (count <= 0) return 0;
    return count < capacity ? count : capacity;
}

HPROVIDER& SecondProviderHandle() {
    return g_second_handle;
}

const char* VariantName(ProviderVariant variant) {
    return variant == ProviderVariant::Hardware ? "DirectSound3D Hardware Support"
                                                : "DirectSound3D Software Emulation";
}
