// Listener-wide factors and the device's speaker configuration.
#pragma once

#include <cstdint>

struct ProviderInstance;

void Z3D_set_3D_rolloff_factor_(ProviderInstance& instance, float factor);
float Z3D_3D_rolloff_factor_(ProviderInstance& instance);
void Z3D_set_3D_doppler_factor_(ProviderInstance& instance, float factor);
float Z3D_3D_doppler_factor_(ProviderInstance& instance);
void Z3D_set_3D_distance_factor_(ProviderInstance& instance, float factor);
float Z3D_3D_distance_factor_(ProviderInstance& instance);

void Z3D_set_3D_speaker_type_(ProviderInstance& instance, int32_t type);
int32_t Z3D_3D_speaker_type_(ProviderInstance& instance);

// The host's speaker numbering to DirectSound's configuration word and back.
uint32_t SpeakerTypeToConfig(int32_t type);
int32_t SpeakerConfigToType(uint32_t config);
