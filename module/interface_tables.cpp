/*
 * Builds the rows that tell the host which attributes, preferences and functions a provider
 * offers. The provider variant is a template parameter throughout, because the host calls plain
 * function pointers that carry no instance: each bound row is a separate instantiation that looks
 * up its own instance when called. A run-time variant is turned into that parameter once, in the
 * two functions at the end. Rows for shared operations come out with the same address in both
 * variants' tables, since nothing in them depends on the variant.
 */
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
    // The instance is looked up on each tick from V, since the timer's own value is ignored. The
    // boundary matters here as much as in the tables: the caller is the host's timer, and an
    // exception leaving a noexcept function would end the process.
    AtBoundary<void>("StreamingService", [] { StreamingService(Instance(V)); });
}

// Built like StreamingTick but kept as a separate callback, so that activation can hand the engine
// one routine for motion and one for streaming.
template <ProviderVariant V>
void MotionTick(UserValue) noexcept {
    AtBoundary<void>("MotionService", [] { MotionService(Instance(V)); });
}

// Folds the host's single activate call into the engine's two operations. It is a template so that
// the timer routines it passes on belong to the same variant as the instance it receives; mixing
// them would make one provider's timers service the other.
template <ProviderVariant V>
int32_t ActivateEntry(ProviderInstance& instance, int32_t enable) {
    // Zero means deactivate; any other value, negative ones included, activates.
    if (enable == 0) return Deactivate(instance);
    return Activate(instance, ProviderTimers{&MotionTick<V>, &StreamingTick<V>});
}

// The token is widened as a signed number before it becomes unsigned, so a negative one keeps its
// sign at pointer width: -1 turns into all one bits on 32-bit and 64-bit builds alike.
InterfaceEntry Attribute(const char* name, int32_t token, int32_t subtype) {
    return {kEntryAttribute, name, static_cast<uintptr_t>(static_cast<intptr_t>(token)), subtype};
}

// Differs from Attribute in the entry kind alone. One token can therefore appear under both kinds,
// as the mute setting does: one row to read it, one to set it.
InterfaceEntry Preference(const char* name, int32_t token, int32_t subtype) {
    return {kEntryPreference, name, static_cast<uintptr_t>(static_cast<intptr_t>(token)), subtype};
}

// Entry is a Shared or Bound instantiation. Both supply a static name and a static Call, so the
// row's name and the name recorded for an escaped exception come from the same template argument
// and cannot drift apart. Function rows carry 0 as their subtype.
template <typename Entry>
InterfaceEntry Function() {
    return {kEntryFunction, Entry::name(), reinterpret_cast<uintptr_t>(&Entry::Call), 0};
}

template <ProviderVariant V>
std::array<InterfaceEntry, kAudioEntryCount> AudioTable() {
    // Five data rows and forty functions make the 45 of kAudioEntryCount. Change the constant
    // together with the rows: a surplus row fails to compile, but a missing one compiles and
    // leaves a value-initialized entry at the end. Closing the listener and closing an object
    // share one implementation under two names.
    return {{
        Attribute("Name", kTokenName, kSubtypeText),
        Attribute("Version", kTokenVersion, kSubtypeHex),
        Attribute("Maximum supported samples", kTokenMaxSamples, kSubtypeDecimal),
        Attribute("Mute at maximum", kTokenMuteAtMax, kSubtypeDecimal),
        Preference("Mute at maximum", kTokenMuteAtMax, kSubtypeDecimal),
        Function<Bound<"PROVIDER_query_attribute", V, &QueryAttribute>>(),
        Function<Bound<"Z3D_startup", V, &Startup>>(),
        Function<Bound<"Z3D_error", V, &ErrorText>>(),
        Function<Bound<"Z3D_shutdown", V, &Shutdown>>(),
        Function<Bound<"Z3D_set_provider_preference", V, &SetProviderPreference>>(),
        Function<Bound<"Z3D_activate", V, &ActivateEntry<V>>>(),
        Function<Bound<"Z3D_allocate_3D_sample_handle", V, &AllocateSample>>(),
        Function<Shared<"Z3D_release_3D_sample_handle", &Z3D_release_3D_sample_handle>>(),
        Function<Shared<"Z3D_start_3D_sample", &Z3D_start_3D_sample>>(),
        Function<Shared<"Z3D_stop_3D_sample", &Z3D_stop_3D_sample>>(),
        Function<Shared<"Z3D_resume_3D_sample", &Z3D_resume_3D_sample>>(),
        Function<Shared<"Z3D_end_3D_sample", &Z3D_end_3D_sample>>(),
        Function<Bound<"Z3D_set_3D_sample_data", V, &SetSampleData>>(),
        Function<Shared<"Z3D_set_3D_sample_volume", &Z3D_set_3D_sample_volume>>(),
        Function<Shared<"Z3D_set_3D_sample_playback_rate", &Z3D_set_3D_sample_playback_rate>>(),
        Function<Shared<"Z3D_set_3D_sample_offset", &Z3D_set_3D_sample_offset>>(),
        Function<Shared<"Z3D_set_3D_sample_loop_count", &Z3D_set_3D_sample_loop_count>>(),
        Function<Shared<"Z3D_set_3D_sample_loop_block", &Z3D_set_3D_sample_loop_block>>(),
        Function<Shared<"Z3D_3D_sample_status", &Z3D_3D_sample_status>>(),
        Function<Shared<"Z3D_3D_sample_volume", &Z3D_3D_sample_volume>>(),
        Function<Shared<"Z3D_3D_sample_playback_rate", &Z3D_3D_sample_playback_rate>>(),
        Function<Shared<"Z3D_3D_sample_offset", &Z3D_3D_sample_offset>>(),
        Function<Shared<"Z3D_3D_sample_length", &Z3D_3D_sample_length>>(),
        Function<Shared<"Z3D_3D_sample_loop_count", &Z3D_3D_sample_loop_count>>(),
        Function<Shared<"Z3D_set_3D_sample_distances", &Z3D_set_3D_sample_distances>>(),
        Function<Shared<"Z3D_3D_sample_distances", &Z3D_3D_sample_distances>>(),
        Function<Bound<"Z3D_active_3D_sample_count", V, &ActiveSampleCount>>(),
        Function<Bound<"Z3D_3D_open_listener", V, &ListenerHandle>>(),
        Function<Shared<"Z3D_3D_close_listener", &Z3D_3D_close_object>>(),
        Function<Shared<"Z3D_3D_open_object", &Z3D_3D_open_object>>(),
        Function<Shared<"Z3D_3D_close_object", &Z3D_3D_close_object>>(),
        Function<Bound<"Z3D_set_3D_position", V, &SetPosition>>(),
        Function<Bound<"Z3D_set_3D_velocity", V, &SetVelocity>>(),
        Function<Bound<"Z3D_set_3D_velocity_vector", V, &SetVelocityVector>>(),
        Function<Bound<"Z3D_set_3D_orientation", V, &SetOrientation>>(),
        Function<Bound<"Z3D_3D_position", V, &GetPosition>>(),
        Function<Bound<"Z3D_3D_velocity", V, &GetVelocity>>(),
        Function<Bound<"Z3D_3D_orientation", V, &GetOrientation>>(),
        Function<Bound<"Z3D_3D_update_position", V, &UpdatePosition>>(),
        Function<Bound<"Z3D_3D_auto_update_position", V, &AutoUpdatePosition>>(),
    }};
}

template <ProviderVariant V>
std::array<InterfaceEntry, kSampleEntryCount> SampleTable() {
    // One attribute and nineteen functions make the 20 of kSampleEntryCount; the rule about
    // keeping count and rows in step holds here too.
    return {{
        Attribute("DirectSound sample buffer", kTokenSampleBuffer, kSubtypeDecimal),
        Function<Shared<"Z3D_set_3D_EOS", &Z3D_set_3D_EOS>>(),
        Function<Shared<"Z3D_3D_sample_query_attribute", &Z3D_3D_sample_query_attribute>>(),
        Function<Shared<"Z3D_3D_set_sample_preference", &Z3D_3D_set_sample_preference>>(),
        Function<Bound<"Z3D_set_3D_speaker_type", V, &SetSpeakerType>>(),
        Function<Bound<"Z3D_3D_speaker_type", V, &GetSpeakerType>>(),
        Function<Shared<"Z3D_set_3D_sample_obstruction", &Z3D_set_3D_sample_obstruction>>(),
        Function<Shared<"Z3D_3D_sample_obstruction", &Z3D_3D_sample_obstruction>>(),
        Function<Shared<"Z3D_set_3D_sample_occlusion", &Z3D_set_3D_sample_occlusion>>(),
        Function<Shared<"Z3D_3D_sample_occlusion", &Z3D_3D_sample_occlusion>>(),
        Function<Shared<"Z3D_set_3D_sample_exclusion", &Z3D_set_3D_sample_exclusion>>(),
        Function<Shared<"Z3D_3D_sample_exclusion", &Z3D_3D_sample_exclusion>>(),
        Function<Shared<"Z3D_set_3D_sample_cone", &Z3D_set_3D_sample_cone>>(),
        Function<Shared<"Z3D_3D_sample_cone", &Z3D_3D_sample_cone>>(),
        Function<Bound<"Z3D_set_3D_rolloff_factor", V, &SetRolloffFactor>>(),
        Function<Bound<"Z3D_3D_rolloff_factor", V, &GetRolloffFactor>>(),
        Function<Bound<"Z3D_set_3D_doppler_factor", V, &SetDopplerFactor>>(),
        Function<Bound<"Z3D_3D_doppler_factor", V, &GetDopplerFactor>>(),
        Function<Bound<"Z3D_set_3D_distance_factor", V, &SetDistanceFactor>>(),
        Function<Bound<"Z3D_3D_distance_factor", V, &GetDistanceFactor>>(),
    }};
}

}  // namespace

// Turns the run-time variant into a template argument, which instantiates both tables. A value
// other than Hardware selects the Software table.
std::array<InterfaceEntry, kAudioEntryCount> AudioServicesTable(ProviderVariant variant) {
    return variant == ProviderVariant::Hardware ? AudioTable<ProviderVariant::Hardware>()
                                                : AudioTable<ProviderVariant::Software>();
}

std::array<InterfaceEntry, kSampleEntryCount> SampleServicesTable(ProviderVariant variant) {
    return variant == ProviderVariant::Hardware ? SampleTable<ProviderVariant::Hardware>()
                                                : SampleTable<ProviderVariant::Software>();
}
