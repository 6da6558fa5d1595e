/*
 * Answers the host's provider-level calls from state kept in the instance: a startup count, one
 * error text, and settings read and written through LoadField and StoreField. A failed startup or
 * shutdown leaves a message that the error entry returns later, and a startup from count 0 clears
 * it.
 */
#include "module/provider_entries.h"

#include <cstring>

#include "core/provider_instance.h"
#include "core/shared_field.h"

namespace {

void WriteError(ProviderInstance& instance, const char* text) {
    std::strncpy(instance.error_text, text, sizeof instance.error_text - 1);
    instance.error_text[sizeof instance.error_text - 1] = '\0';
}

}  // namespace

uintptr_t PROVIDER_query_attribute_(ProviderInstance& instance, int32_t token) {
    switch (token) {
        case kTokenName:
            return reinterpret_cast<uintptr_t>(VariantName(instance.variant));
        case kTokenVersion:
            return kProviderVersion;
        case kTokenMaxSamples:
            // Going through uint32_t prevents sign extension: a stored -1 is returned as
            // 0xFFFFFFFF on 64-bit builds too.
            return static_cast<uint32_t>(LoadField(instance.voice_count));
        case kTokenMuteAtMax:
            return static_cast<uint32_t>(LoadField(instance.mute_at_max));
        default:
            return 0;
    }
}

int32_t Z3D_startup_(ProviderInstance& instance) {
    const int32_t before = instance.startup_count;
    // A repeated call is counted even though it reports AlreadyStarted, so two startups take two
    // shutdowns to bring the count back to 0.
    instance.startup_count = before + 1;
    if (before == 0) {
        instance.error_text[0] = '\0';
        return ProviderResult::Done;
    }
    WriteError(instance, "Already started");
    return ProviderResult::AlreadyStarted;
}

// The pointer refers to the instance's own buffer, so a later error overwrites the text the caller
// holds.
const char* Z3D_error_(ProviderInstance& instance) {
    return instance.error_text[0] != '\0' ? instance.error_text : nullptr;
}

int32_t Z3D_shutdown_(ProviderInstance& instance) {
    if (instance.startup_count == 0) {
        WriteError(instance, "Not initialized");
        return ProviderResult::NotStarted;
    }
    instance.startup_count = instance.startup_count - 1;
    return ProviderResult::Done;
}

int32_t Z3D_set_provider_preference_(ProviderInstance& instance, int32_t token, const void* value) {
    if (token == kTokenMuteAtMax && value != nullptr) {
        int32_t mute = 0;
        std::memcpy(&mute, value, sizeof mute);
        StoreField(instance.mute_at_max, mute);
    }
    return -1;
}
