// DirectSound3D parameters onto OpenAL source and listener properties, as plain functions of a
// copy of the committed parameters so they can be checked without a device.
#pragma once

#include <array>
#include <cstdint>

#include "dsound/renderer.h"

namespace dsound {

// DirectSound's speed of sound, in metres per second; divided by the distance factor (metres per
// unit) it becomes units per second.
inline constexpr float kSpeedOfSound = 343.3f;

// Supersonic motion has no meaningful Doppler shift: each velocity component along the line of
// sight is held within this fraction of the speed of sound, so the shift stays within 1/3..3.
inline constexpr float kDopplerVelocityLimit = 0.5f;

using Vec3 = std::array<float, 3>;

// Left-handed, +z ahead (DirectSound3D) to right-handed, -z ahead (OpenAL).
Vec3 to_openal(const D3DVECTOR& v);

// Hundredths of a decibel to a linear gain; DSBVOLUME_MIN and below are silence.
float volume_to_gain(LONG hundredths_db);

struct PanGains {
    float left = 1.0f;
    float right = 1.0f;
};
// DirectSound pans by attenuating the opposite channel only: the centre is 0 dB on both.
PanGains pan_gains(LONG pan);

// The frequency shift the motion of source and listener gives, 1 when nothing moves.
float doppler_shift(const DS3DBUFFER& source, const DS3DLISTENER& listener);

// True for what is played on the front pair as it is, panned by the layer: 2D buffers, and 3D
// buffers in DS3DMODE_DISABLE (DirectSound plays those as 2D buffers at pan 0).
bool plays_direct(const VoiceParams& voice);

// The cone's gain as DirectSound gives it: full inside half the inside angle of the cone's
// orientation, the outside volume beyond half the outside angle, and in between linear in
// decibels across the angle. 1 without a cone, without an orientation, or at the source itself.
float cone_gain(const DS3DBUFFER& source, const DS3DLISTENER& listener);

// Distance from listener to source in the source's mode (0 when 3D is disabled).
float source_distance(const DS3DBUFFER& source, const DS3DLISTENER& listener);

// The cone is computed by the layer into `gain` (OpenAL's own cone is linear in gain across the
// angle); OpenAL is given none.
struct SourceSettings {
    bool relative = true;
    Vec3 position{0.0f, 0.0f, 0.0f};
    Vec3 direction{0.0f, 0.0f, 0.0f};  // zero: no cone
    float inner_angle = 360.0f;
    float outer_angle = 360.0f;
    float outer_gain = 1.0f;
    float reference_distance = 1.0f;
    float max_distance = 1.0e9f;
    float rolloff = 0.0f;
    float gain = 1.0f;
    float pitch = 1.0f;
};

// `nominal_rate` is the rate the source's OpenAL buffers are declared at (the buffer's format).
SourceSettings map_source(const VoiceParams& voice, const ListenerParams& listener,
                          uint32_t nominal_rate);

struct ListenerSettings {
    Vec3 position{0.0f, 0.0f, 0.0f};
    std::array<float, 6> orientation{0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f};
};

ListenerSettings map_listener(const ListenerParams& listener);

}  // namespace dsound
