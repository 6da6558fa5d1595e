// The provider interface, declared once: the two tables every provider registers, row by row in
// their fixed order, with each function entry's type. The module's tables, the clients' entry
// records and their binding are all made from these lists, so a type cannot drift between the
// side that registers an entry and the side that calls it.
//
// Names: an entry's table name (Z3D_start_3D_sample) is the boundary's, defined only in module/.
// The function behind it is the entry's name with a trailing underscore (Z3D_start_3D_sample_);
// it takes its provider's ProviderInstance& first when it serves one provider, and otherwise the
// entry's own arguments.
#pragma once

#include <cstdint>
#include <type_traits>

#include "platform/zau_types.h"

inline constexpr char kAudioServices[] = "ZAU 3D audio services";
inline constexpr char kSampleServices[] = "ZAU 3D sample services";

// The attribute and preference tokens the providers answer.
inline constexpr int32_t kTokenName = -100;
inline constexpr int32_t kTokenVersion = -101;
inline constexpr int32_t kTokenMaxSamples = 0;
inline constexpr int32_t kTokenMuteAtMax = 1;
inline constexpr int32_t kTokenSampleBuffer = 2;

// Attribute and preference names, as a client asks for them.
inline constexpr char kAttributeName[] = "Name";
inline constexpr char kAttributeVersion[] = "Version";
inline constexpr char kAttributeMaxSamples[] = "Maximum supported samples";
inline constexpr char kAttributeMuteAtMax[] = "Mute at maximum";
inline constexpr char kAttributeSampleBuffer[] = "DirectSound sample buffer";

// Each list calls, once per row and in table order, ATTRIBUTE(name, token, subtype),
// PREFERENCE(name, token, subtype) or FUNCTION(name, return type, (parameters)).
#define ZAU_AUDIO_SERVICES(ATTRIBUTE, PREFERENCE, FUNCTION)                                      \
    ATTRIBUTE(kAttributeName, kTokenName, kSubtypeText)                                          \
    ATTRIBUTE(kAttributeVersion, kTokenVersion, kSubtypeHex)                                     \
    ATTRIBUTE(kAttributeMaxSamples, kTokenMaxSamples, kSubtypeDecimal)                           \
    ATTRIBUTE(kAttributeMuteAtMax, kTokenMuteAtMax, kSubtypeDecimal)                             \
    PREFERENCE(kAttributeMuteAtMax, kTokenMuteAtMax, kSubtypeDecimal)                            \
    FUNCTION(PROVIDER_query_attribute, uintptr_t, (int32_t token))                               \
    FUNCTION(Z3D_startup, int32_t, ())                                                           \
    FUNCTION(Z3D_error, const char*, ())                                                         \
    FUNCTION(Z3D_shutdown, int32_t, ())                                                          \
    FUNCTION(Z3D_set_provider_preference, int32_t, (int32_t token, const void* value))           \
    FUNCTION(Z3D_activate, int32_t, (int32_t enable))                                            \
    FUNCTION(Z3D_allocate_3D_sample_handle, H3DSAMPLE, ())                                       \
    FUNCTION(Z3D_release_3D_sample_handle, void, (H3DSAMPLE sample))                             \
    FUNCTION(Z3D_start_3D_sample, void, (H3DSAMPLE sample))                                      \
    FUNCTION(Z3D_stop_3D_sample, void, (H3DSAMPLE sample))                                       \
    FUNCTION(Z3D_resume_3D_sample, void, (H3DSAMPLE sample))                                     \
    FUNCTION(Z3D_end_3D_sample, void, (H3DSAMPLE sample))                                        \
    FUNCTION(Z3D_set_3D_sample_data, int32_t, (H3DSAMPLE sample, const SoundInfo* info))         \
    FUNCTION(Z3D_set_3D_sample_volume, void, (H3DSAMPLE sample, float volume))                   \
    FUNCTION(Z3D_set_3D_sample_playback_rate, void, (H3DSAMPLE sample, int32_t rate))            \
    FUNCTION(Z3D_set_3D_sample_offset, void, (H3DSAMPLE sample, uint32_t offset))                \
    FUNCTION(Z3D_set_3D_sample_loop_count, void, (H3DSAMPLE sample, int32_t count))              \
    FUNCTION(Z3D_set_3D_sample_loop_block, void, (H3DSAMPLE sample, int32_t start, int32_t end)) \
    FUNCTION(Z3D_3D_sample_status, uint32_t, (H3DSAMPLE sample))                                 \
    FUNCTION(Z3D_3D_sample_volume, float, (H3DSAMPLE sample))                                    \
    FUNCTION(Z3D_3D_sample_playback_rate, int32_t, (H3DSAMPLE sample))                           \
    FUNCTION(Z3D_3D_sample_offset, uint32_t, (H3DSAMPLE sample))                                 \
    FUNCTION(Z3D_3D_sample_length, uint32_t, (H3DSAMPLE sample))                                 \
    FUNCTION(Z3D_3D_sample_loop_count, int32_t, (H3DSAMPLE sample))                              \
    FUNCTION(Z3D_set_3D_sample_distances, void, (H3DSAMPLE sample, float max, float min))        \
    FUNCTION(Z3D_3D_sample_distances, void, (H3DSAMPLE sample, float* max, float* min))          \
    FUNCTION(Z3D_active_3D_sample_count, int32_t, ())                                            \
    FUNCTION(Z3D_3D_open_listener, H3DPOBJECT, ())                                               \
    FUNCTION(Z3D_3D_close_listener, void, (H3DPOBJECT object))                                   \
    FUNCTION(Z3D_3D_open_object, H3DPOBJECT, ())                                                 \
    FUNCTION(Z3D_3D_close_object, void, (H3DPOBJECT object))                                     \
    FUNCTION(Z3D_set_3D_position, void, (H3DPOBJECT object, float x, float y, float z))          \
    FUNCTION(Z3D_set_3D_velocity, void,                                                          \
             (H3DPOBJECT object, float dx, float dy, float dz, float magnitude))                 \
    FUNCTION(Z3D_set_3D_velocity_vector, void, (H3DPOBJECT object, float x, float y, float z))   \
    FUNCTION(Z3D_set_3D_orientation, void,                                                       \
             (H3DPOBJECT object, float fx, float fy, float fz, float ux, float uy, float uz))    \
    FUNCTION(Z3D_3D_position, void, (H3DPOBJECT object, float* x, float* y, float* z))           \
    FUNCTION(Z3D_3D_velocity, void, (H3DPOBJECT object, float* x, float* y, float* z))           \
    FUNCTION(                                                                                    \
        Z3D_3D_orientation, void,                                                                \
        (H3DPOBJECT object, float* fx, float* fy, float* fz, float* ux, float* uy, float* uz))   \
    FUNCTION(Z3D_3D_update_position, void, (H3DPOBJECT object, float elapsed_ms))                \
    FUNCTION(Z3D_3D_auto_update_position, void, (H3DPOBJECT object, int32_t enable))

#define ZAU_SAMPLE_SERVICES(ATTRIBUTE, PREFERENCE, FUNCTION)                              \
    ATTRIBUTE(kAttributeSampleBuffer, kTokenSampleBuffer, kSubtypeDecimal)                \
    FUNCTION(Z3D_set_3D_EOS, EndOfSampleCallback,                                         \
             (UserValue user, H3DSAMPLE sample, EndOfSampleCallback callback))            \
    FUNCTION(Z3D_3D_sample_query_attribute, uintptr_t, (H3DSAMPLE sample, int32_t token)) \
    FUNCTION(Z3D_3D_set_sample_preference, int32_t,                                       \
             (H3DSAMPLE sample, int32_t token, const void* value))                        \
    FUNCTION(Z3D_set_3D_speaker_type, void, (int32_t type))                               \
    FUNCTION(Z3D_3D_speaker_type, int32_t, ())                                            \
    FUNCTION(Z3D_set_3D_sample_obstruction, void, (H3DSAMPLE sample, float value))        \
    FUNCTION(Z3D_3D_sample_obstruction, float, (H3DSAMPLE sample))                        \
    FUNCTION(Z3D_set_3D_sample_occlusion, void, (H3DSAMPLE sample, float value))          \
    FUNCTION(Z3D_3D_sample_occlusion, float, (H3DSAMPLE sample))                          \
    FUNCTION(Z3D_set_3D_sample_exclusion, void, (H3DSAMPLE sample, float value))          \
    FUNCTION(Z3D_3D_sample_exclusion, float, (H3DSAMPLE sample))                          \
    FUNCTION(Z3D_set_3D_sample_cone, void,                                                \
             (H3DSAMPLE sample, float inner, float outer, float outer_volume))            \
    FUNCTION(Z3D_3D_sample_cone, void,                                                    \
             (H3DSAMPLE sample, float* inner, float* outer, float* outer_volume))         \
    FUNCTION(Z3D_set_3D_rolloff_factor, void, (float factor))                             \
    FUNCTION(Z3D_3D_rolloff_factor, float, ())                                            \
    FUNCTION(Z3D_set_3D_doppler_factor, void, (float factor))                             \
    FUNCTION(Z3D_3D_doppler_factor, float, ())                                            \
    FUNCTION(Z3D_set_3D_distance_factor, void, (float factor))                            \
    FUNCTION(Z3D_3D_distance_factor, float, ())

#define ZAU_INTERFACE_NO_ROW(...)
#define ZAU_INTERFACE_COUNT_ROW(...) +1

inline constexpr int kAudioEntryCount =
    0 ZAU_AUDIO_SERVICES(ZAU_INTERFACE_COUNT_ROW, ZAU_INTERFACE_COUNT_ROW, ZAU_INTERFACE_COUNT_ROW);
inline constexpr int kSampleEntryCount = 0 ZAU_SAMPLE_SERVICES(
    ZAU_INTERFACE_COUNT_ROW, ZAU_INTERFACE_COUNT_ROW, ZAU_INTERFACE_COUNT_ROW);

// Each function entry's type, by its table name: entry_type::Z3D_start_3D_sample.
namespace entry_type {
#define ZAU_INTERFACE_TYPE(name, R, parameters) using name = R parameters;
ZAU_AUDIO_SERVICES(ZAU_INTERFACE_NO_ROW, ZAU_INTERFACE_NO_ROW, ZAU_INTERFACE_TYPE)
ZAU_SAMPLE_SERVICES(ZAU_INTERFACE_NO_ROW, ZAU_INTERFACE_NO_ROW, ZAU_INTERFACE_TYPE)
#undef ZAU_INTERFACE_TYPE
}  // namespace entry_type

// A client's view of one provider: every function entry of both tables, named as the tables name
// them; null until bound.
struct ProviderEntries {
#define ZAU_INTERFACE_FIELD(name, R, parameters) entry_type::name* name = nullptr;
    ZAU_AUDIO_SERVICES(ZAU_INTERFACE_NO_ROW, ZAU_INTERFACE_NO_ROW, ZAU_INTERFACE_FIELD)
    ZAU_SAMPLE_SERVICES(ZAU_INTERFACE_NO_ROW, ZAU_INTERFACE_NO_ROW, ZAU_INTERFACE_FIELD)
#undef ZAU_INTERFACE_FIELD
};

// Binds every function entry of `entries`. `find(table, name)` gives an entry's address, 0 when
// the provider lacks it; `missing(table, name)` hears of each one lacking, and that field stays
// null. True when none is lacking.
template <typename Find, typename Missing>
bool BindProviderEntries(ProviderEntries& entries, Find&& find, Missing&& missing) {
    bool complete = true;
    const auto bind = [&](auto*& field, const char* table, const char* name) {
        using Field = std::remove_reference_t<decltype(field)>;
        const uintptr_t address = find(table, name);
        field = address == 0 ? nullptr : reinterpret_cast<Field>(address);
        if (address == 0) {
            complete = false;
            missing(table, name);
        }
    };
#define ZAU_INTERFACE_BIND_AUDIO(name, R, parameters) bind(entries.name, kAudioServices, #name);
#define ZAU_INTERFACE_BIND_SAMPLE(name, R, parameters) bind(entries.name, kSampleServices, #name);
    ZAU_AUDIO_SERVICES(ZAU_INTERFACE_NO_ROW, ZAU_INTERFACE_NO_ROW, ZAU_INTERFACE_BIND_AUDIO)
    ZAU_SAMPLE_SERVICES(ZAU_INTERFACE_NO_ROW, ZAU_INTERFACE_NO_ROW, ZAU_INTERFACE_BIND_SAMPLE)
#undef ZAU_INTERFACE_BIND_AUDIO
#undef ZAU_INTERFACE_BIND_SAMPLE
    return complete;
}
