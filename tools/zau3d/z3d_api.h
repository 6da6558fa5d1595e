// The provider entries the program calls, looked up by name in the provider's two tables through
// the host's broker.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/zau.h"

namespace zau3d {

inline constexpr const char* kAudioServices = "ZAU 3D audio services";
inline constexpr const char* kSampleServices = "ZAU 3D sample services";
// The voices a provider gets, fixed when it is activated.
inline constexpr const char* kMaxSamples = "Maximum supported samples";

struct Z3dApi {
    uintptr_t (*query_attribute)(int32_t token) = nullptr;
    int32_t (*startup)() = nullptr;
    const char* (*error)() = nullptr;
    int32_t (*shutdown)() = nullptr;
    int32_t (*activate)(int32_t enable) = nullptr;
    H3DSAMPLE (*allocate_sample)() = nullptr;
    void (*release_sample)(H3DSAMPLE) = nullptr;
    void (*start_sample)(H3DSAMPLE) = nullptr;
    void (*end_sample)(H3DSAMPLE) = nullptr;
    int32_t (*set_sample_data)(H3DSAMPLE, const SoundInfo*) = nullptr;
    void (*set_sample_volume)(H3DSAMPLE, float) = nullptr;
    void (*set_sample_playback_rate)(H3DSAMPLE, int32_t) = nullptr;
    void (*set_sample_loop_count)(H3DSAMPLE, int32_t) = nullptr;
    uint32_t (*sample_status)(H3DSAMPLE) = nullptr;
    void (*set_sample_distances)(H3DSAMPLE, float max, float min) = nullptr;
    H3DPOBJECT (*open_listener)() = nullptr;
    void (*close_listener)(H3DPOBJECT) = nullptr;
    void (*set_position)(H3DPOBJECT, float, float, float) = nullptr;
    void (*set_velocity_vector)(H3DPOBJECT, float, float, float) = nullptr;
    void (*set_orientation)(H3DPOBJECT, float, float, float, float, float, float) = nullptr;
    EndOfSampleCallback (*set_eos)(UserValue, H3DSAMPLE, EndOfSampleCallback) = nullptr;
    void (*set_speaker_type)(int32_t) = nullptr;
    void (*set_sample_obstruction)(H3DSAMPLE, float) = nullptr;
    void (*set_sample_occlusion)(H3DSAMPLE, float) = nullptr;
    void (*set_sample_exclusion)(H3DSAMPLE, float) = nullptr;
    void (*set_sample_cone)(H3DSAMPLE, float inner, float outer, float outer_volume) = nullptr;
    void (*set_rolloff_factor)(float) = nullptr;
    void (*set_doppler_factor)(float) = nullptr;
    void (*set_distance_factor)(float) = nullptr;
};

// Fills every entry; false with `error` naming the first entry the provider lacks.
bool resolve_z3d_api(HPROVIDER provider, Z3dApi* api, std::string* error);

// The provider whose "Name" attribute is `name`; 0 when none of the loaded ones has it.
HPROVIDER find_provider(const std::string& name);

// The "Name" of a provider, "" when it has none.
std::string provider_name(HPROVIDER provider);

// Every provider with its attributes and preferences as "name: value" lines.
struct ProviderListing {
    HPROVIDER handle = 0;
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<std::string> preferences;
};
std::vector<ProviderListing> list_providers();

}  // namespace zau3d
