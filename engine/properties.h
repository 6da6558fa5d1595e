// Per-sample playback properties: volume and attenuation, rate, offset, loops, cone, distances.
#pragma once

#include <cstdint>

#include "platform/zau_types.h"

struct Sample3D;
struct ProviderInstance;

// Linear gain to hundredths of a decibel, -10000 to 0, over three decades of gain.
int32_t GainToAttenuation(float gain);

// Volume times the three attenuation terms, to the voice's secondary buffer.
void VolumeUpdate(Sample3D& voice);
// Cone angles and outside volume, deferred, then committed on the provider's listener.
void ConeUpdate(ProviderInstance& instance, Sample3D& voice);

void Z3D_set_3D_sample_volume_(H3DSAMPLE sample, float volume);
float Z3D_3D_sample_volume_(H3DSAMPLE sample);
void Z3D_set_3D_sample_obstruction_(H3DSAMPLE sample, float value);
float Z3D_3D_sample_obstruction_(H3DSAMPLE sample);
void Z3D_set_3D_sample_occlusion_(H3DSAMPLE sample, float value);
float Z3D_3D_sample_occlusion_(H3DSAMPLE sample);
void Z3D_set_3D_sample_exclusion_(H3DSAMPLE sample, float value);
float Z3D_3D_sample_exclusion_(H3DSAMPLE sample);
void Z3D_set_3D_sample_playback_rate_(H3DSAMPLE sample, int32_t rate);
int32_t Z3D_3D_sample_playback_rate_(H3DSAMPLE sample);
void Z3D_set_3D_sample_offset_(H3DSAMPLE sample, uint32_t offset);
uint32_t Z3D_3D_sample_offset_(H3DSAMPLE sample);
uint32_t Z3D_3D_sample_length_(H3DSAMPLE sample);
void Z3D_set_3D_sample_loop_count_(H3DSAMPLE sample, int32_t count);
int32_t Z3D_3D_sample_loop_count_(H3DSAMPLE sample);
void Z3D_set_3D_sample_loop_block_(H3DSAMPLE sample, int32_t start, int32_t end);
void Z3D_set_3D_sample_cone_(H3DSAMPLE sample, float inner, float outer, float outer_volume);
void Z3D_3D_sample_cone_(H3DSAMPLE sample, float* inner, float* outer, float* outer_volume);
void Z3D_set_3D_sample_distances_(H3DSAMPLE sample, float max, float min);
void Z3D_3D_sample_distances_(H3DSAMPLE sample, float* max, float* min);

// The distance setter on a voice already resolved.
void SetSampleDistances(ProviderInstance& instance, Sample3D& voice, float max, float min);
