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

H3DSAMPLE Z3D_allocate_3D_sample_handle_(ProviderInstance& instance);
int32_t Z3D_set_3D_sample_data_(ProviderInstance& instance, H3DSAMPLE sample,
                                const SoundInfo* info);
int32_t Z3D_active_3D_sample_count_(ProviderInstance& instance);

void Z3D_release_3D_sample_handle_(H3DSAMPLE sample);
void Z3D_start_3D_sample_(H3DSAMPLE sample);
void Z3D_stop_3D_sample_(H3DSAMPLE sample);
void Z3D_resume_3D_sample_(H3DSAMPLE sample);
void Z3D_end_3D_sample_(H3DSAMPLE sample);
uint32_t Z3D_3D_sample_status_(H3DSAMPLE sample);
uintptr_t Z3D_3D_sample_query_attribute_(H3DSAMPLE sample, int32_t token);
int32_t Z3D_3D_set_sample_preference_(H3DSAMPLE sample, int32_t token, const void* value);
