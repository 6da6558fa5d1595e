/*
 * Checks how facings, pairs of a front and an up vector, are blended, built from yaw and pitch,
 * and read from a scene's listener. The first tests call the geometry directly; the later ones
 * parse scene text, so they also cover how the numbers in a path or turn reach that geometry. The
 * last group feeds in text that must be refused and looks at the key and message of the error.
 */
#include "tools/zau3d/scene/orientation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tests/case_name.h"
#include "tools/zau3d/scene/scene_parser.h"

namespace zau3d {
namespace {

double dot(const Vec3& a, const Vec3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Rounding can put the dot product of two unit vectors just beyond 1, where acos gives NaN; the
// clamp prevents that.
double angle_between(const Vec3& a, const Vec3& b) {
    return std::acos(std::clamp(dot(a, b), -1.0, 1.0));
}

void expect_near(const Vec3& got, const Vec3& want, const char* what) {
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], want[i], 1e-9) << what << "[" << i << "]";
}

// A quarter turn to the right with up tipping over from +y to -z: at an even angular speed, front
// and up staying unit and at right angles (a plain lerp of the vectors shrinks them and bunches
// the turn up in the middle).
TEST(Orientation, SlerpTurnsEvenlyAndKeepsTheFrame) {
    // From a to b is one rotation of 120 degrees about a fixed axis, so each tenth should turn 12
    // degrees about it.
    const Facing a{{0, 0, 1}, {0, 1, 0}};
    const Facing b{{1, 0, 0}, {0, 0, -1}};
    Facing previous = a;
    // Negative means not yet measured: the first step sets the size that all ten must match.
    double first_step = -1.0;
    for (int i = 1; i <= 10; ++i) {
        const Facing f = slerp(a, b, i / 10.0);
        EXPECT_NEAR(dot(f.front, f.front), 1.0, 1e-12);
        EXPECT_NEAR(dot(f.up, f.up), 1.0, 1e-12);
        EXPECT_NEAR(dot(f.front, f.up), 0.0, 1e-12);
        const double step =
            angle_between(previous.front, f.front) + angle_between(previous.up, f.up);
        if (first_step < 0.0) first_step = step;
        EXPECT_NEAR(step, first_step, 1e-9) << i;
        previous = f;
    }
    expect_near(previous.front, b.front, "end front");
    expect_near(previous.up, b.up, "end up");
    // Yaw only: halfway is 45 degrees, up untouched.
    const Facing half = slerp(a, {{1, 0, 0}, {0, 1, 0}}, 0.5);
    expect_near(half.front, {std::sqrt(0.5), 0, std::sqrt(0.5)}, "half front");
    expect_near(half.up, {0, 1, 0}, "half up");
}

TEST(Orientation, YawAndPitchTurnAngleByAngle) {
    // Yaw 0 faces +z and positive yaw turns towards +x. Pitching up by 90 degrees brings front to
    // +y and tips up back to -z.
    expect_near(facing_of_angles(90, 0).front, {1, 0, 0}, "yaw 90");
    expect_near(facing_of_angles(0, 90).front, {0, 1, 0}, "pitch 90");
    expect_near(facing_of_angles(0, 90).up, {0, 0, -1}, "pitch 90 up");
    // 0 to 720 degrees in 2 s: at 0.25 s an eighth of the way, 90 degrees round, not the short
    // way a rotation would take.
    const std::vector<Turn> turns{{0.0, 0.0, 0.0}, {2.0, 720.0, 0.0}};
    expect_near(facing_at(turns, 0.25).front, {1, 0, 0}, "a quarter turn");
    // 0.75 s of 2 s is 270 of the 720 degrees, which faces -x.
    expect_near(facing_at(turns, 0.75).front, {-1, 0, 0}, "three quarters");
    expect_near(facing_at(turns, 5.0).front, {0, 0, 1}, "held after the last");
}

TEST(Orientation, ListenerTurnsInTheScene) {
    Scene s;
    // The parser returns an error, or nothing on success, hence the ASSERT_FALSE. Each path entry
    // holds ten numbers: time, position, front, up. The second has a front of length 2 and an up
    // of length 5, to show that both are brought to unit length.
    ASSERT_FALSE(
        parse_scene_text("duration = 4\n[listener]\n"
                         "path = [[0, 0, 0, 0, 0, 0, 1, 0, 1, 0], "
                         "[2, 0, 0, 0, 2, 0, 0, 0, 5, 0]]\n",
                         "s.toml", &s));
    // The one path in the text fills two lists, the facings and the positions, with an entry in
    // each per keyframe.
    ASSERT_EQ(s.listener.facing_path.size(), 2u);
    ASSERT_EQ(s.listener.motion.path.size(), 2u);
    expect_near(listener_facing_at(s.listener, 2.0).front, {1, 0, 0}, "normalised front");
    expect_near(listener_facing_at(s.listener, 2.0).up, {0, 1, 0}, "normalised up");
    expect_near(listener_facing_at(s.listener, 1.0).front, {std::sqrt(0.5), 0, std::sqrt(0.5)},
                "between");

    ASSERT_FALSE(
        parse_scene_text("duration = 4\n[listener]\nturn = [[0, 0], [1, 90, 30]]\n"
                         "[[source]]\ntone = {}\ncone = { turn = [[0, 180, -45]] }\n",
                         "s.toml", &s));
    // Pitch 30 lifts front to y = sin 30 = 0.5 and leaves cos 30 along +x, the direction of yaw
    // 90.
    expect_near(listener_facing_at(s.listener, 1.0).front, {std::cos(std::numbers::pi / 6), 0.5, 0},
                "yaw 90 pitch 30");
    EXPECT_DOUBLE_EQ(s.sources[0].cone->turn[0].pitch, -45.0);
}

// Scene text that must be refused; `key` must match the error's key in full, `message` need only
// occur in its message.
struct BadTurn {
    const char* text;
    const char* key;
    const char* message;
};

class BadTurns : public ::testing::TestWithParam<BadTurn> {};

TEST_P(BadTurns, AreRefusedWithTheirKey) {
    Scene s;
    const auto error = parse_scene_text(GetParam().text, "s.toml", &s);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->key, GetParam().key) << error->text();
    EXPECT_NE(error->message.find(GetParam().message), std::string::npos) << error->text();
}

// The last case gives no front, so its up along z is parallel to the front the listener has by
// default.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadTurns,
    ::testing::Values(
        BadTurn{"duration = 1\n[listener]\npath = [[0, 0, 0, 0, 0, 0, 1, 0, 0, 2]]\n",
                "listener.path[0]", "not parallel"},
        BadTurn{"duration = 1\n[listener]\npath = [[0, 0, 0, 0, 0, 0, 1, 0, 1, 0], [1, 0, 0, 0]]\n",
                "listener.path[1] ([t, x, y, z, fx, fy, fz, ux, uy, uz], as the first)",
                "expected 10 entries"},
        BadTurn{"duration = 1\n[listener]\nfront = [1, 0, 0]\nturn = [[0, 90]]\n", "listener.front",
                "not both"},
        BadTurn{"duration = 1\n[listener]\nturn = [[0, 90, 95]]\n", "listener.turn[0][2]",
                "between -90 and 90"},
        BadTurn{"duration = 1\n[listener]\nturn = [[1, 0], [1, 90]]\n", "listener.turn[1]",
                "times must increase"},
        BadTurn{"duration = 1\n[listener]\nup = [0, 0, 3]\n", "listener.up", "parallel"}),
    [](const auto& info) {
        // Google Test needs a distinct name for each case, so key and message are joined: the
        // message alone would not say which setting was refused.
        return case_name::words(std::string(info.param.key) + " " + info.param.message);
    });

}  // namespace
}  // namespace zau3d
