/*
 * Maps DirectSound3D parameters onto the values an OpenAL source and listener are given.
 * map_source works out one voice in stages: volume and frequency, then the Doppler pitch of a
 * spatial voice, then position, distances and cone gain, returning early where a stage does not
 * apply. The Doppler, cone and distance helpers take the listener to be at the origin in
 * head-relative mode. Source and listener vectors both go through to_openal, so they end up in the
 * same coordinates. Nothing is kept between calls.
 */
#include "dsound/openal/spatial_mapping.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace dsound {

namespace {

float dot(const D3DVECTOR& a, const D3DVECTOR& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

D3DVECTOR minus(const D3DVECTOR& a, const D3DVECTOR& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

float length(const D3DVECTOR& v) {
    return std::sqrt(dot(v, v));
}

bool finite(const D3DVECTOR& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The largest pitch OpenAL Soft steps through without clamping it itself.
constexpr float kMaxPitch = 255.0f;

}  // namespace

Vec3 to_openal(const D3DVECTOR& v) {
    return {v.x, v.y, -v.z};
}

float volume_to_gain(LONG hundredths_db) {
    // The floor is cut to exact silence, where the formula would still give 0.00001. Above it,
    // -2000 (-20 dB) becomes 0.1.
    if (hundredths_db <= DSBVOLUME_MIN) return 0.0f;
    if (hundredths_db >= 0) return 1.0f;
    return std::pow(10.0f, static_cast<float>(hundredths_db) / 2000.0f);
}

PanGains pan_gains(LONG pan) {
    PanGains gains;
    // A positive pan moves the sound right by lowering the left side: 600 leaves right at 1 and
    // left at about 0.5.
    if (pan > 0) gains.left = volume_to_gain(-pan);
    if (pan < 0) gains.right = volume_to_gain(pan);
    return gains;
}

float doppler_shift(const DS3DBUFFER& source, const DS3DLISTENER& listener) {
    if (source.dwMode == DS3DMODE_DISABLE) return 1.0f;
    const float factor = listener.flDopplerFactor;
    // Written as negated comparisons so that NaN is turned away too; a zero distance factor would
    // divide by zero below.
    if (!(factor > 0.0f) || !(listener.flDistanceFactor > 0.0f)) return 1.0f;

    // In head-relative mode the source's position and velocity are already the listener's view.
    const bool relative = source.dwMode == DS3DMODE_HEADRELATIVE;
    const D3DVECTOR to_listener =
        relative ? D3DVECTOR{-source.vPosition.x, -source.vPosition.y, -source.vPosition.z}
                 : minus(listener.vPosition, source.vPosition);
    const D3DVECTOR listener_velocity = relative ? D3DVECTOR{0, 0, 0} : listener.vVelocity;
    const float distance = length(to_listener);
    // At the source itself there is no line of sight to project the velocities on.
    if (!(distance > 0.0f) || !std::isfinite(distance) || !finite(source.vVelocity) ||
        !finite(listener_velocity)) {
        return 1.0f;
    }

    // A tiny distance factor makes the quotient infinite, and the final ratio would then be NaN;
    // the cap keeps it finite.
    const float c =
        std::min(kSpeedOfSound / listener.flDistanceFactor, std::numeric_limits<float>::max());
    const float limit = kDopplerVelocityLimit * c;
    // Speeds are positive along the direction from source to listener. With both factors 1, a
    // source approaching a still listener at 34.33 gives 343.3 / 308.97, a pitch of about 1.11.
    const float source_speed =
        std::clamp(factor * dot(source.vVelocity, to_listener) / distance, -limit, limit);
    const float listener_speed =
        std::clamp(factor * dot(listener_velocity, to_listener) / distance, -limit, limit);
    return (c - listener_speed) / (c - source_speed);
}

bool plays_direct(const VoiceParams& voice) {
    return !voice.spatial || voice.params3d.dwMode == DS3DMODE_DISABLE;
}

float cone_gain(const DS3DBUFFER& source, const DS3DLISTENER& listener) {
    // The angles span the whole cone, so they are halved to compare with the angle off its axis;
    // an inside angle of 360 covers every direction.
    const double inner = std::min<DWORD>(source.dwInsideConeAngle, DS3D_MAXCONEANGLE) / 2.0;
    const double outer = std::min<DWORD>(source.dwOutsideConeAngle, DS3D_MAXCONEANGLE) / 2.0;
    if (source.dwMode == DS3DMODE_DISABLE || inner >= 180.0) return 1.0f;
    // In head-relative mode position and orientation are both the listener's view already.
    const D3DVECTOR to_listener =
        source.dwMode == DS3DMODE_HEADRELATIVE
            ? D3DVECTOR{-source.vPosition.x, -source.vPosition.y, -source.vPosition.z}
            : minus(listener.vPosition, source.vPosition);
    const D3DVECTOR& facing = source.vConeOrientation;
    const double lengths = double{length(to_listener)} * length(facing);
    if (!(lengths > 0.0) || !std::isfinite(lengths)) return 1.0f;
    // Rounding can push the quotient just past 1, for which acos returns NaN.
    const double cosine = std::clamp(double{dot(to_listener, facing)} / lengths, -1.0, 1.0);
    const double angle = std::acos(cosine) * 180.0 / std::numbers::pi;
    if (angle <= inner) return 1.0f;
    const double outside_db = source.lConeOutsideVolume / 100.0;
    // Taking outer <= inner here also keeps the division below from having a zero or negative
    // span.
    if (angle >= outer || outer <= inner) return volume_to_gain(source.lConeOutsideVolume);
    // Angles 60 and 120 with an outside volume of -600: at 45 degrees off axis this is -6 * 15 /
    // 30 = -3 dB, a gain of about 0.71.
    const double db = outside_db * (angle - inner) / (outer - inner);
    return static_cast<float>(std::pow(10.0, db / 20.0));
}

float source_distance(const DS3DBUFFER& source, const DS3DLISTENER& listener) {
    switch (source.dwMode) {
        case DS3DMODE_DISABLE:
            return 0.0f;
        case DS3DMODE_HEADRELATIVE:
            return length(source.vPosition);
        default:
            return length(minus(source.vPosition, listener.vPosition));
    }
}

SourceSettings map_source(const VoiceParams& voice, const ListenerParams& listener,
                          uint32_t nominal_rate) {
    SourceSettings s;
    const DWORD frequency =
        voice.frequency == DSBFREQUENCY_ORIGINAL ? nominal_rate : voice.frequency;
    // Pitch is relative to the declared rate: 44100 on a 22050 Hz buffer plays at 2.
    const float base_pitch =
        nominal_rate > 0 ? static_cast<float>(frequency) / static_cast<float>(nominal_rate) : 1.0f;
    s.gain = volume_to_gain(voice.volume);
    s.pitch = base_pitch;
    if (!voice.spatial) return s;  // 2D: played direct, panned by the layer

    const DS3DBUFFER& p = voice.params3d;
    const DS3DLISTENER& l = listener.params;
    s.pitch = std::clamp(base_pitch * doppler_shift(p, l), 0.0f, kMaxPitch);
    if (p.dwMode == DS3DMODE_DISABLE) return s;  // at the listener, no distance, no cone

    s.relative = p.dwMode == DS3DMODE_HEADRELATIVE;
    s.position = to_openal(p.vPosition);
    s.reference_distance = p.flMinDistance;
    s.max_distance = p.flMaxDistance;
    s.rolloff = l.flRolloffFactor;
    s.gain *= cone_gain(p, l);
    // The comparison is strict, so a source exactly at the maximum distance is still heard.
    if (voice.mute_at_max && source_distance(p, l) > p.flMaxDistance) s.gain = 0.0f;
    return s;
}

ListenerSettings map_listener(const ListenerParams& listener) {
    const DS3DLISTENER& l = listener.params;
    ListenerSettings s;
    s.position = to_openal(l.vPosition);
    const Vec3 front = to_openal(l.vOrientFront);
    const Vec3 top = to_openal(l.vOrientTop);
    // OpenAL reads the six floats as the front vector followed by the up vector.
    s.orientation = {front[0], front[1], front[2], top[0], top[1], top[2]};
    return s;
}

}  // namespace dsound
