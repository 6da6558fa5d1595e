/*
 * Computes which way something faces at a given time, from either kind of keyframe or from fixed
 * vectors. Front/up keyframes go through quaternions: each pair becomes two rotations, which are
 * blended and turned back into a front and an up. Yaw/pitch keyframes are blended as plain angles
 * and converted last. The quaternion route relies on orthonormal input, which orthonormal()
 * produces from raw vectors. Nothing is kept between calls.
 */
#include "tools/zau3d/scene/orientation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zau3d {
namespace {

struct Quaternion {
    double w = 1.0, x = 0.0, y = 0.0, z = 0.0;
};

double dot(const Vec3& a, const Vec3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

Vec3 scaled(const Vec3& v, double k) {
    return {v[0] * k, v[1] * k, v[2] * k};
}

// The rotation whose columns are (side, up, front): it takes +z to front and +y to up.
Quaternion from_facing(const Facing& f) {
    // Up cross front gives the side axis in this order: +y cross +z is +x, so the default facing
    // yields the identity matrix. Swapping them would mirror the frame, which no quaternion can
    // represent.
    const Vec3 side = cross(f.up, f.front);
    const double m00 = side[0], m01 = f.up[0], m02 = f.front[0];
    const double m10 = side[1], m11 = f.up[1], m12 = f.front[1];
    const double m20 = side[2], m21 = f.up[2], m22 = f.front[2];
    Quaternion q;
    const double trace = m00 + m11 + m22;
    // Each branch derives the other components by dividing by a large one, so the divisor stays
    // well away from zero. The identity has trace 3, s = 4 and w = 1; a half turn about y has
    // trace -1 and takes the m11 branch, with s = 4 and y = 1.
    if (trace > 0.0) {
        const double s = std::sqrt(trace + 1.0) * 2.0;
        q = {0.25 * s, (m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s};
    } else if (m00 > m11 && m00 > m22) {
        const double s = std::sqrt(1.0 + m00 - m11 - m22) * 2.0;
        q = {(m21 - m12) / s, 0.25 * s, (m01 + m10) / s, (m02 + m20) / s};
    } else if (m11 > m22) {
        const double s = std::sqrt(1.0 + m11 - m00 - m22) * 2.0;
        q = {(m02 - m20) / s, (m01 + m10) / s, 0.25 * s, (m12 + m21) / s};
    } else {
        const double s = std::sqrt(1.0 + m22 - m00 - m11) * 2.0;
        q = {(m10 - m01) / s, (m02 + m20) / s, (m12 + m21) / s, 0.25 * s};
    }
    return q;
}

// Applies a unit quaternion without building a matrix: with t = 2(u x v), the result is v + w t +
// u x t. A quaternion of another length would also distort the vector.
Vec3 rotate(const Quaternion& q, const Vec3& v) {
    const Vec3 u{q.x, q.y, q.z};
    const Vec3 t = scaled(cross(u, v), 2.0);
    const Vec3 c = cross(u, t);
    return {v[0] + q.w * t[0] + c[0], v[1] + q.w * t[1] + c[1], v[2] + q.w * t[2] + c[2]};
}

}  // namespace

bool orthonormal(const Facing& in, Facing* out) {
    const double front_length = std::sqrt(dot(in.front, in.front));
    if (front_length < 1e-9) return false;
    const Vec3 front = scaled(in.front, 1.0 / front_length);
    const Vec3 along = scaled(front, dot(in.up, front));
    const Vec3 up{in.up[0] - along[0], in.up[1] - along[1], in.up[2] - along[2]};
    const double up_length = std::sqrt(dot(up, up));
    // The limit grows with the length of `up`, because the rounding left over from removing the
    // part along front grows with it too. `out` is untouched on failure.
    if (up_length < 1e-9 * std::max(1.0, std::sqrt(dot(in.up, in.up)))) return false;
    *out = {front, scaled(up, 1.0 / up_length)};
    return true;
}

Facing facing_of_angles(double yaw_degrees, double pitch_degrees) {
    const double yaw = yaw_degrees * std::numbers::pi / 180.0;
    const double pitch = pitch_degrees * std::numbers::pi / 180.0;
    const double cy = std::cos(yaw), sy = std::sin(yaw);
    const double cp = std::cos(pitch), sp = std::sin(pitch);
    // At yaw 0 and pitch 90 the front is (0, 1, 0) and the up is (0, 0, -1).
    return {{sy * cp, sp, cy * cp}, {-sy * sp, cp, -cy * sp}};
}

Facing slerp(const Facing& a, const Facing& b, double f) {
    const Quaternion qa = from_facing(a);
    Quaternion qb = from_facing(b);
    double cosine = qa.w * qb.w + qa.x * qb.x + qa.y * qb.y + qa.z * qb.z;
    // q and -q are one rotation: take the one nearer, for the shorter way round.
    if (cosine < 0.0) {
        qb = {-qb.w, -qb.x, -qb.y, -qb.z};
        cosine = -cosine;
    }
    double ka = 1.0 - f;
    double kb = f;
    // For nearly equal rotations the sine approaches zero, so the plain linear weights stand in
    // for the division. For a half turn the cosine is 0 and the angle 90 degrees, and f = 0.5
    // gives both weights 0.7071.
    if (cosine < 0.9999999) {
        const double angle = std::acos(std::min(1.0, cosine));
        const double sine = std::sin(angle);
        ka = std::sin((1.0 - f) * angle) / sine;
        kb = std::sin(f * angle) / sine;
    }
    Quaternion q{ka * qa.w + kb * qb.w, ka * qa.x + kb * qb.x, ka * qa.y + kb * qb.y,
                 ka * qa.z + kb * qb.z};
    // Linear weights leave the sum slightly short of unit length, and rotate() needs a unit
    // quaternion.
    const double length = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    q = {q.w / length, q.x / length, q.y / length, q.z / length};
    return {rotate(q, {0.0, 0.0, 1.0}), rotate(q, {0.0, 1.0, 0.0})};
}

Facing facing_at(const std::vector<FacingKey>& keys, double time) {
    if (keys.empty()) return {};
    // Returning at both ends means the search below finds a key that has a predecessor, and that
    // the two times differ.
    if (time <= keys.front().time) return keys.front().facing;
    if (time >= keys.back().time) return keys.back().facing;
    const auto next = std::upper_bound(keys.begin(), keys.end(), time,
                                       [](double t, const FacingKey& k) { return t < k.time; });
    const FacingKey& a = *(next - 1);
    const FacingKey& b = *next;
    return slerp(a.facing, b.facing, (time - a.time) / (b.time - a.time));
}

Facing facing_at(const std::vector<Turn>& turns, double time) {
    if (turns.empty()) return {};
    if (time <= turns.front().time) return facing_of_angles(turns.front().yaw, turns.front().pitch);
    if (time >= turns.back().time) return facing_of_angles(turns.back().yaw, turns.back().pitch);
    const auto next = std::upper_bound(turns.begin(), turns.end(), time,
                                       [](double t, const Turn& k) { return t < k.time; });
    const Turn& a = *(next - 1);
    const Turn& b = *next;
    const double f = (time - a.time) / (b.time - a.time);
    // Angles are not wrapped: halfway from yaw 350 to yaw 10 is 180, not 0.
    return facing_of_angles(a.yaw + (b.yaw - a.yaw) * f, a.pitch + (b.pitch - a.pitch) * f);
}

Facing listener_facing_at(const ListenerSpec& listener, double time) {
    // Facings in the path come first, then turns, then the fixed vectors, which are returned as
    // written and may not be of unit length.
    if (!listener.facing_path.empty()) return facing_at(listener.facing_path, time);
    if (!listener.turn.empty()) return facing_at(listener.turn, time);
    return {listener.front, listener.up};
}

}  // namespace zau3d
