#include "module/interface_tables.h"

#include "engine/activation.h"
#include "engine/properties.h"
#include "engine/sample_ops.h"
#include "engine/streaming.h"
#include "module/boundary.h"
#include "module/provider_entries.h"
#include "positioning/environment.h"
#include "positioning/motion.h"
#include "positioning/objects.h"

namespace {

// Timer routines ignore the value the host's timer passes.
template <ProviderVariant V>
void StreamingTick(UserValue) noexcept {
    try {
        StreamingService(Instance(V));
    } catch (...) {
    }
}

template <ProviderVariant V>
void MotionTick(UserValue) noexcept {
    try {
        MotionService(Instance(V));
    } catch (...) {
    }
}

template <ProviderVariant V>
int32_t ActivateEntry(ProviderInstance& instance, int32_t enable) {
    if (enable == 0) return Deactivate(instance);
    return Activate(instance, ProviderTimers{&MotionTick<V>, &StreamingTick<V>});
}

InterfaceEntry Attribute(const char* name, int32_t token, int32_t subtype) {
    return {kEntryAttribute, name, static_cast<uintptr_t>(static_cast<intptr_t>(token)), subtype};
}

InterfaceEntry Preference(const char* name, int32_t token, int32_t subtype) {
    return {kEntryPreference, name, static_cast<uintptr_t>(static_cast<intptr_t>(token)), subtype};
}

template <typename F>
InterfaceEntry Function(const char* name, F* function) {
    return {kEntryFunction, name, reinterpret_cast<uintptr_t>(function), 0};
}

template <ProviderVariant V>
std::array<InterfaceEntry, kAudioEntryCount> AudioTable() {
    return {{
        Attribute("Name", kTokenName, kSubtypeText),
        Attribute("Version", kTokenVersion, kSubtypeHex),
        Attribute("Maximum supported samples", kTokenMaxSamples, kSubtypeDecimal),
        Attribute("Mute at maximum", kTokenMuteAtMax, kSubtypeDecimal),
        Preference("Mute at maximum", kTokenMuteAtMax, kSubtypeDecimal),
        Function("PROVIDER_query_attribute", &Bound<V, &QueryAttribute>::Call),
        Function("Z3D_startup", &Bound<V, &Startup>::Call),
        Function("Z3D_error", &Bound<V, &ErrorText>::Call),
        Function("Z3D_shutdown", &Bound<V, &Shutdown>::Call),
        Function("Z3D_set_provider_preference", &Bound<V, &SetProviderPreference>::Call),
        Function("Z3D_activate", &Bound<V, &ActivateEntry<V>>::Call),
        Function("Z3D_allocate_3D_sample_handle", &Bound<V, &AllocateSample>::Call),
        Function("Z3D_release_3D_sample_handle", &Shared<&Z3D_release_3D_sample_handle>::Call),
        Function("Z3D_start_3D_sample", &Shared<&Z3D_start_3D_sample>::Call),
        Function("Z3D_stop_3D_sample", &Shared<&Z3D_stop_3D_sample>::Call),
        Function("Z3D_resume_3D_sample", &Shared<&Z3D_resume_3D_sample>::Call),
        Function("Z3D_end_3D_sample", &Shared<&Z3D_end_3D_sample>::Call),
        Function("Z3D_set_3D_sample_data", &Bound<V, &SetSampleData>::Call),
        Function("Z3D_set_3D_sample_volume", &Shared<&Z3D_set_3D_sample_volume>::Call),
        Function("Z3D_set_3D_sample_playback_rate",
                 &Shared<&Z3D_set_3D_sample_playback_rate>::Call),
        Function("Z3D_set_3D_sample_offset", &Shared<&Z3D_set_3D_sample_offset>::Call),
        Function("Z3D_set_3D_sample_loop_count", &Shared<&Z3D_set_3D_sample_loop_count>::Call),
        Function("Z3D_set_3D_sample_loop_block", &Shared<&Z3D_set_3D_sample_loop_block>::Call),
        Function("Z3D_3D_sample_status", &Shared<&Z3D_3D_sample_status>::Call),
        Function("Z3D_3D_sample_volume", &Shared<&Z3D_3D_sample_volume>::Call),
        Function("Z3D_3D_sample_playback_rate", &Shared<&Z3D_3D_sample_playback_rate>::Call),
        Function("Z3D_3D_sample_offset", &Shared<&Z3D_3D_sample_offset>::Call),
        Function("Z3D_3D_sample_length", &Shared<&Z3D_3D_sample_length>::Call),
        Function("Z3D_3D_sample_loop_count", &Shared<&Z3D_3D_sample_loop_count>::Call),
        Function("Z3D_set_3D_sample_distances", &Shared<&Z3D_set_3D_sample_distances>::Call),
        Function("Z3D_3D_sample_distances", &Shared<&Z3D_3D_sample_distances>::Call),
        Function("Z3D_active_3D_sample_count", &Bound<V, &ActiveSampleCount>::Call),
        Function("Z3D_3D_open_listener", &Bound<V, &OpenListener>::Call),
        Function("Z3D_3D_close_listener", &Shared<&Z3D_3D_close_object>::Call),
        Function("Z3D_3D_open_object", &Shared<&Z3D_3D_open_object>::Call),
        Function("Z3D_3D_close_object", &Shared<&Z3D_3D_close_object>::Call),
        Function("Z3D_set_3D_position", &Bound<V, &SetPosition>::Call),
        Function("Z3D_set_3D_velocity", &Bound<V, &SetVelocity>::Call),
        Function("Z3D_set_3D_velocity_vector", &Bound<V, &SetVelocityVector>::Call),
        Function("Z3D_set_3D_orientation", &Bound<V, &SetOrientation>::Call),
        Function("Z3D_3D_position", &Bound<V, &GetPosition>::Call),
        Function("Z3D_3D_velocity", &Bound<V, &GetVelocity>::Call),
        Function("Z3D_3D_orientation", &Bound<V, &GetOrientation>::Call),
        Function("Z3D_3D_update_position", &Bound<V, &UpdatePosition>::Call),
        Function("Z3D_3D_auto_update_position", &Bound<V, &AutoUpdatePosition>::Call),
    }};
}

template <ProviderVariant V>
std::array<InterfaceEntry, kSampleEntryCount> SampleTable() {
    return {{
        Attribute("DirectSound sample buffer", kTokenSampleBuffer, kSubtypeDecimal),
        Function("Z3D_set_3D_EOS", &Shared<&Z3D_set_3D_EOS>::Call),
        Function("Z3D_3D_sample_query_attribute", &Shared<&Z3D_3D_sample_query_attribute>::Call),
        Function("Z3D_3D_set_sample_preference", &Shared<&Z3D_3D_set_sample_preference>::Call),
        Function("Z3D_set_3D_speaker_type", &Bound<V, &SetSpeakerType>::Call),
        Function("Z3D_3D_speaker_type", &Bound<V, &GetSpeakerType>::Call),
        Function("Z3D_set_3D_sample_obstruction", &Shared<&Z3D_set_3D_sample_obstruction>::Call),
        Function("Z3D_3D_sample_obstruction", &Shared<&Z3D_3D_sample_obstruction>::Call),
        Function("Z3D_set_3D_sample_occlusion", &Shared<&Z3D_set_3D_sample_occlusion>::Call),
        Function("Z3D_3D_sample_occlusion", &Shared<&Z3D_3D_sample_occlusion>::Call),
        Function("Z3D_set_3D_sample_exclusion", &Shared<&Z3D_set_3D_sample_exclusion>::Call),
        Function("Z3D_3D_sample_exclusion", &Shared<&Z3D_3D_sample_exclusion>::Call),
        Function("Z3D_set_3D_sample_cone", &Shared<&Z3D_set_3D_sample_cone>::Call),
        Function("Z3D_3D_sample_cone", &Shared<&Z3D_3D_sample_cone>::Call),
        Function("Z3D_set_3D_rolloff_factor", &Bound<V, &SetRolloffFactor>::Call),
        Function("Z3D_3D_rolloff_factor", &Bound<V, &GetRolloffFactor>::Call),
        Function("Z3D_set_3D_doppler_factor", &Bound<V, &SetDopplerFactor>::Call),
        Function("Z3D_3D_doppler_factor", &Bound<V, &GetDopplerFactor>::Call),
        Function("Z3D_set_3D_distance_factor", &Bound<V, &SetDistanceFactor>::Call),
        Function("Z3D_3D_distance_factor", &Bound<V, &GetDistanceFactor>::Call),
    }};
}

}  // namespace

std::array<InterfaceEntry, kAudioEntryCount> AudioServicesTable(ProviderVariant variant) {
    return variant == ProviderVariant::Hardware ? AudioTable<ProviderVariant::Hardware>()
                                                : AudioTable<ProviderVariant::Software>();
}

std::array<InterfaceEntry, kSampleEntryCount> SampleServicesTable(ProviderVariant variant) {
    return variant == ProviderVariant::Hardware ? SampleTable<ProviderVariant::Hardware>()
                                                : SampleTable<ProviderVariant::Software>();
}
