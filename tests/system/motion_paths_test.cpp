/*
 * Checks where a moving source is and how fast it goes at a given time, and which way a sound cone
 * faces. Each test builds a small motion or cone in code, asks for its state at chosen times and
 * compares it with values worked out by hand.
 */
#include <gtest/gtest.h>

#include "tools/zau3d/scene/motion_paths.h"

namespace zau3d {
namespace {

// The first segment covers (4, 0, -2) in 2 s, a velocity of (2, 0, -1); the second rises 2 in 1 s.
Motion keyframes() {
    Motion m;
    m.path = {{1.0, {0, 0, 0}}, {3.0, {4, 0, -2}}, {4.0, {4, 2, -2}}};
    return m;
}

TEST(Paths, KeyframesInterpolateLinearlyWithTheSegmentsVelocity) {
    const MotionState mid = motion_at(keyframes(), 2.0);
    EXPECT_DOUBLE_EQ(mid.position[0], 2.0);
    EXPECT_DOUBLE_EQ(mid.position[2], -1.0);
    EXPECT_DOUBLE_EQ(mid.velocity[0], 2.0);
    EXPECT_DOUBLE_EQ(mid.velocity[2], -1.0);

    const MotionState second = motion_at(keyframes(), 3.5);
    EXPECT_DOUBLE_EQ(second.position[1], 1.0);
    EXPECT_DOUBLE_EQ(second.velocity[0], 0.0);
    EXPECT_DOUBLE_EQ(second.velocity[1], 2.0);
}

TEST(Paths, KeyframesHoldStillOutsideTheirTimes) {
    const MotionState before = motion_at(keyframes(), 0.2);
    EXPECT_EQ(before.position, (Vec3{0, 0, 0}));
    EXPECT_EQ(before.velocity, (Vec3{0, 0, 0}));
    const MotionState after = motion_at(keyframes(), 9.0);
    EXPECT_EQ(after.position, (Vec3{4, 2, -2}));
    EXPECT_EQ(after.velocity, (Vec3{0, 0, 0}));
    // Exactly on a keyframe: that keyframe's position.
    EXPECT_EQ(motion_at(keyframes(), 3.0).position, (Vec3{4, 0, -2}));
}

// The third argument is the start time: at 7.5 s with a start at 5 s, 2.5 s at 4 a second covers
// 10, from -10 to 0.
TEST(Paths, ConstantVelocityCountsFromTheStart) {
    Motion m;
    m.position = {-10, 0, 3};
    m.velocity = {4, 0, 0};
    EXPECT_DOUBLE_EQ(motion_at(m, 5.0, 5.0).position[0], -10.0);
    EXPECT_DOUBLE_EQ(motion_at(m, 7.5, 5.0).position[0], 0.0);
    EXPECT_DOUBLE_EQ(motion_at(m, 4.0, 5.0).position[0], -10.0);  // not started: rests
    EXPECT_EQ(motion_at(m, 7.5, 5.0).velocity, (Vec3{4, 0, 0}));
}

TEST(Paths, ConeTurnsByYaw) {
    Cone cone;
    cone.turn = {{0.0, 0.0}, {2.0, 180.0}};
    const Vec3 start = cone_front_at(cone, -1.0);
    EXPECT_NEAR(start[2], 1.0, 1e-12);
    const Vec3 half = cone_front_at(cone, 1.0);  // 90 degrees: +x
    EXPECT_NEAR(half[0], 1.0, 1e-12);
    EXPECT_NEAR(half[2], 0.0, 1e-12);
    const Vec3 end = cone_front_at(cone, 5.0);
    EXPECT_NEAR(end[2], -1.0, 1e-12);

    // Without turn keys the cone keeps its fixed orientation.
    Cone fixed;
    fixed.orientation = {1, 0, 0};
    EXPECT_EQ(cone_front_at(fixed, 3.0), (Vec3{1, 0, 0}));
}

}  // namespace
}  // namespace zau3d
