// Listener-wide factors and the device's speaker configuration.
#pragma once

#include <cstdint>

struct ProviderInstance;

void SetRolloffFactor(ProviderInstance& instance, float factor);
float GetRolloffFactor(ProviderInstance& instance);
void SetDopplerFactor(ProviderInstance& instance, float factor);
float GetDopplerFactor(ProviderInstance& instance);
void SetDistanceFactor(ProviderInstance& instance, float factor);
float GetDistanceFactor(ProviderInstance& instance);

void SetSpeakerType(ProviderInstance& instance, int32_t type);
int32_t GetSpeakerType(ProviderInstance& instance);

// The host's speaker numbering to DirectSound's configuration word and back.
uint32_t SpeakerTypeToConfig(int32_t type);
int32_t SpeakerConfigToType(uint32_t config);
