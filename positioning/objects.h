// 3D objects: the listener and the samples, their positions, velocities and orientations.
#pragma once

#include <cstdint>

#include "platform/zau_types.h"

struct ProviderInstance;
struct Sample3D;

// The listener handle: the address of the provider's listener record, active or not.
H3DPOBJECT Z3D_3D_open_listener_(ProviderInstance& instance);
H3DPOBJECT Z3D_3D_open_object_();
void Z3D_3D_close_object_(H3DPOBJECT object);
void Z3D_3D_close_listener_(H3DPOBJECT listener);

void Z3D_set_3D_position_(ProviderInstance& instance, H3DPOBJECT object, float x, float y, float z);
void Z3D_set_3D_velocity_(ProviderInstance& instance, H3DPOBJECT object, float dx, float dy,
                          float dz, float magnitude);
void Z3D_set_3D_velocity_vector_(ProviderInstance& instance, H3DPOBJECT object, float x, float y,
                                 float z);
void Z3D_set_3D_orientation_(ProviderInstance& instance, H3DPOBJECT object, float fx, float fy,
                             float fz, float ux, float uy, float uz);
void Z3D_3D_position_(ProviderInstance& instance, H3DPOBJECT object, float* x, float* y, float* z);
void Z3D_3D_velocity_(ProviderInstance& instance, H3DPOBJECT object, float* x, float* y, float* z);
void Z3D_3D_orientation_(ProviderInstance& instance, H3DPOBJECT object, float* fx, float* fy,
                         float* fz, float* ux, float* uy, float* uz);
void Z3D_3D_update_position_(ProviderInstance& instance, H3DPOBJECT object, float elapsed_ms);
void Z3D_3D_auto_update_position_(ProviderInstance& instance, H3DPOBJECT object, int32_t enable);

// Activation's starting listener: position and velocity 0, front (0, 0, 1), up (0, 1, 0),
// stored and sent, while the provider is changing and no ActiveCall is admitted.
void ResetListener(ProviderInstance& instance);
