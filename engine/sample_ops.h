// The operations on a 3D sample handle: allocation, data, start, stop, resume, end, release.
#pragma once

#include <cstdint>

#include "platform/zau_types.h"

struct Sample3D;
struct ProviderInstance;

// Locks the voice, sets its state, stops and rewinds its buffer and forgets its cursor.
void HaltVoice(Sample3D& voice, uint32_t state);

// The starting 3D values of a buffer just created for the voice.
void ApplyBufferDefaults(ProviderInstance& instance, Sample3D& voice);

H3DSAMPLE AllocateSample(ProviderInstance& instance);
int32_t SetSampleData(ProviderInstance& instance, H3DSAMPLE sample, const SoundInfo* info);
int32_t ActiveSampleCount(ProviderInstance& instance);

void Z3D_release_3D_sample_handle(H3DSAMPLE sample);
void Z3D_start_3D_sample(H3DSAMPLE sample);
void Z3D_stop_3D_sample(H3DSAMPLE sample);
void Z3D_resume_3D_sample(H3DSAMPLE sample);
void Z3D_end_3D_sample(H3DSAMPLE sample);
uint32_t Z3D_3D_sample_status(H3DSAMPLE sample);
uintptr_t Z3D_3D_sample_query_attribute(H3DSAMPLE sample, int32_t token);
int32_t Z3D_3D_set_sample_preference(H3DSAMPLE sample, int32_t token, const void* value);
