// The two interface tables every provider registers, row by row in registration order.
#pragma once

#include <cstdint>

#include "platform/zau_types.h"

namespace ztest {

// Holds, as compile-time data, the names and rows that a provider's registration is expected to
// match. Each table belongs to one interface name, and the position of a row counts as much as its
// content. The constants are inline, so several test sources can include them without duplicate
// definitions. The assertions at the end fix the number of rows, but they cannot notice two
// swapped rows or a misspelt name.
inline constexpr const char* kAudioServicesName = "ZAU 3D audio services";
inline constexpr const char* kSampleServicesName = "ZAU 3D sample services";

struct ExpectedEntry {
    // Needed to tell rows apart, since a name may occur twice: "Mute at maximum" is both an
    // attribute and a preference, with token 1 in each.
    int32_t kind;
    // Must be compared by content; a registered name with the same text may lie at another
    // address.
    const char* name;
    // Zero does not by itself mark a function, because the attribute "Maximum supported samples"
    // also has token 0.
    int32_t token;  // attributes and preferences; 0 for functions
    // Tells how the value of an attribute or preference is presented, as text, hexadecimal or
    // decimal; function rows carry 0.
    int32_t subtype;
};

// Four attributes and one preference come first, then 40 functions, 45 rows in all. A new entry
// has to go in at the place where it is registered, not simply at the end.
inline constexpr ExpectedEntry kAudioTable[] = {
    {kEntryAttribute, "Name", -100, kSubtypeText},
    {kEntryAttribute, "Version", -101, kSubtypeHex},
    {kEntryAttribute, "Maximum supported samples", 0, kSubtypeDecimal},
    {kEntryAttribute, "Mute at maximum", 1, kSubtypeDecimal},
    {kEntryPreference, "Mute at maximum", 1, kSubtypeDecimal},
    {kEntryFunction, "PROVIDER_query_attribute", 0, 0},
    {kEntryFunction, "Z3D_startup", 0, 0},
    {kEntryFunction, "Z3D_error", 0, 0},
    {kEntryFunction, "Z3D_shutdown", 0, 0},
    {kEntryFunction, "Z3D_set_provider_preference", 0, 0},
    {kEntryFunction, "Z3D_activate", 0, 0},
    {kEntryFunction, "Z3D_allocate_3D_sample_handle", 0, 0},
    {kEntryFunction, "Z3D_release_3D_sample_handle", 0, 0},
    {kEntryFunction, "Z3D_start_3D_sample", 0, 0},
    {kEntryFunction, "Z3D_stop_3D_sample", 0, 0},
    {kEntryFunction, "Z3D_resume_3D_sample", 0, 0},
    {kEntryFunction, "Z3D_end_3D_sample", 0, 0},
    {kEntryFunction, "Z3D_set_3D_sample_data", 0, 0},
    {kEntryFunction, "Z3D_set_3D_sample_volume", 0, 0},
    {kEntryFunction, "Z3D_set_3D_sample_playback_rate", 0, 0},
    {kEntryFunction, "Z3D_set_3D_sample_offset", 0, 0},
    {kEntryFunction, "Z3D_set_3D_sample_loop_count", 0, 0},
    {kEntryFunction, "Z3D_set_3D_sample_loop_block", 0, 0},
    {kEntryFunction, "Z3D_3D_sample_status", 0, 0},
    {kEntryFunction, "Z3D_3D_sample_volume", 0, 0},
    {kEntryFunction, "Z3D_3D_sample_playback_rate", 0, 0},
    {kEntryFunction, "Z3D_3D_sample_offset", 0, 0},
    {kEntryFunction, "Z3D_3D_sample_length", 0, 0},
    {kEntryFunction, "Z3D_3D_sample_loop_count", 0, 0},
    {kEntryFunction, "Z3D_set_3D_sample_distances", 0, 0},
    {kEntryFunction, "Z3D_3D_sample_distances", 0, 0},
    {kEntryFunction, "Z3D_active_3D_sample_count", 0, 0},
    {kEntryFunction, "Z3D_3D_open_listener", 0, 0},
    {kEntryFunction, "Z3D_3D_close_listener", 0, 0},
    {kEntryFunction, "Z3D_3D_open_object", 0, 0},
    {kEntryFunction, "Z3D_3D_close_object", 0, 0},
    {kEntryFunction, "Z3D_set_3D_position", 0, 0},
    {kEntryFunction, "Z3D_set_3D_velocity", 0, 0},
    {kEntryFunction, "Z3D_set_3D_velocity_vector", 0, 0},
    {kEntryFunction, "Z3D_set_3D_orientation", 0, 0},
    {kEntryFunction, "Z3D_3D_position", 0, 0},
    {kEntryFunction, "Z3D_3D_velocity", 0, 0},
    {kEntryFunction, "Z3D_3D_orientation", 0, 0},
    {kEntryFunction, "Z3D_3D_update_position", 0, 0},
    {kEntryFunction, "Z3D_3D_auto_update_position", 0, 0},
};
// One attribute and 19 functions. The attribute's token 2 is the number passed to
// Z3D_3D_sample_query_attribute to ask for it.
inline constexpr ExpectedEntry kSampleTable[] = {
    {kEntryAttribute, "DirectSound sample buffer", 2, kSubtypeDecimal},
    {kEntryFunction, "Z3D_set_3D_EOS", 0, 0},
    {kEntryFunction, "Z3D_3D_sample_query_attribute", 0, 0},
    {kEntryFunction, "Z3D_3D_set_sample_preference", 0, 0},
    {kEntryFunction, "Z3D_set_3D_speaker_type", 0, 0},
    {kEntryFunction, "Z3D_3D_speaker_type", 0, 0},
    {kEntryFunction, "Z3D_set_3D_sample_obstruction", 0, 0},
    {kEntryFunction, "Z3D_3D_sample_obstruction", 0, 0},
    {kEntryFunction, "Z3D_set_3D_sample_occlusion", 0, 0},
    {kEntryFunction, "Z3D_3D_sample_occlusion", 0, 0},
    {kEntryFunction, "Z3D_set_3D_sample_exclusion", 0, 0},
    {kEntryFunction, "Z3D_3D_sample_exclusion", 0, 0},
    {kEntryFunction, "Z3D_set_3D_sample_cone", 0, 0},
    {kEntryFunction, "Z3D_3D_sample_cone", 0, 0},
    {kEntryFunction, "Z3D_set_3D_rolloff_factor", 0, 0},
    {kEntryFunction, "Z3D_3D_rolloff_factor", 0, 0},
    {kEntryFunction, "Z3D_set_3D_doppler_factor", 0, 0},
    {kEntryFunction, "Z3D_3D_doppler_factor", 0, 0},
    {kEntryFunction, "Z3D_set_3D_distance_factor", 0, 0},
    {kEntryFunction, "Z3D_3D_distance_factor", 0, 0},
};

// Dividing the array size by the size of one row gives the row count, so a row added or lost by
// accident stops the build; a deliberate change must update the number too.
static_assert(sizeof kAudioTable / sizeof kAudioTable[0] == 45);
static_assert(sizeof kSampleTable / sizeof kSampleTable[0] == 20);

}  // namespace ztest
