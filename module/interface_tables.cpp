/*
 * Builds the two tables a provider hands to the host: the variant given at run time selects a
 * template instantiation, which expands the declared rows into entries. The variant is fixed
 * inside each generated function, so a timer tick that carries no instance still finds its own
 * through Instance(V). Activation follows the same split and passes down the timer routines made
 * for the instance's variant.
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
    AtBoundary<void>("StreamingService", [] { StreamingService(Instance(V)); });
}

template <ProviderVariant V>
void MotionTick(UserValue) noexcept {
    AtBoundary<void>("MotionService", [] { MotionService(Instance(V)); });
}

// Motion comes first, then streaming. Both routines have the same signature, so the compiler would
// not notice a swap.
template <ProviderVariant V>
ProviderTimers TimersOf() {
    return {&MotionTick<V>, &StreamingTick<V>};
}

int32_t Z3D_activate_(ProviderInstance& instance, int32_t enable) {
    if (enable == 0) return Deactivate(instance);
    return Activate(instance, instance.variant == ProviderVariant::Hardware
                                  ? TimersOf<ProviderVariant::Hardware>()
                                  : TimersOf<ProviderVariant::Software>());
}

// Widening through intptr_t extends the sign: on a 64-bit build token -1 becomes
// 0xFFFFFFFFFFFFFFFF, not 0x00000000FFFFFFFF.
uintptr_t TokenValue(int32_t token) {
    return static_cast<uintptr_t>(static_cast<intptr_t>(token));
}

// Each row of the declaration as the host receives it; a function row registers its boundary,
// which forwards to the inner function of the entry's name with a trailing underscore.
#define ZAU_ROW_ATTRIBUTE(name, token, subtype) \
    InterfaceEntry{kEntryAttribute, name, TokenValue(token), subtype},
#define ZAU_ROW_PREFERENCE(name, token, subtype) \
    InterfaceEntry{kEntryPreference, name, TokenValue(token), subtype},
#define ZAU_ROW_FUNCTION(name, R, parameters) \
    InterfaceEntry{kEntryFunction, #name, EntryAddress<#name, V, entry_type::name, &name##_>(), 0},

template <ProviderVariant V>
std::array<InterfaceEntry, kAudioEntryCount> AudioTable() {
    // The outer braces belong to std::array, the inner ones to the array it holds. More rows than
    // the count fail to compile, while fewer would leave default entries at the end.
    return {{ZAU_AUDIO_SERVICES(ZAU_ROW_ATTRIBUTE, ZAU_ROW_PREFERENCE, ZAU_ROW_FUNCTION)}};
}

template <ProviderVariant V>
std::array<InterfaceEntry, kSampleEntryCount> SampleTable() {
    return {{ZAU_SAMPLE_SERVICES(ZAU_ROW_ATTRIBUTE, ZAU_ROW_PREFERENCE, ZAU_ROW_FUNCTION)}};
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
