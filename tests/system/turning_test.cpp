// A listener that turns, and a cone that tips: heard in the render, whichever form the scene uses.
#include <string>

#include "tests/system/program.h"

namespace zau3d_test {
namespace {

using zau3d::rms_between;

struct TurningListener {
    const char* name;
    const char* listener;  // the [listener] table's keys
};

class ListenerTurns : public ProgramTest, public ::testing::WithParamInterface<TurningListener> {};

// A source stays on the right (+x) while the listener turns half round over 2 s: heard on the
// right at first, ahead (both sides alike) halfway at 1.1 s, and on the left at the end.
TEST_P(ListenerTurns, CarriesAFixedSourceFromRightToLeft) {
    const zau3d::Wav wav =
        render(std::string("duration = 2.4\n[listener]\n") + GetParam().listener +
               "\n[[source]]\ntone = { frequency = 500, seconds = 2.4 }\n"
               "position = [3, 0, 0]\n");
    ASSERT_EQ(wav.channels, 2u);
    auto balance = [&](double from, double to) {
        return rms_between(wav, 1, from, to) / rms_between(wav, 0, from, to);
    };
    EXPECT_GT(balance(0.05, 0.2), 2.0) << "right at first";
    EXPECT_NEAR(balance(1.05, 1.15), 1.0, 0.2) << "ahead halfway";
    EXPECT_LT(balance(2.1, 2.3), 0.5) << "left at the end";
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ListenerTurns,
    ::testing::Values(
        TurningListener{"yaw", "turn = [[0.2, 0], [2.0, 180]]"},
        // Three keyframes: a single 180-degree step has no one shortest way round.
        TurningListener{
            "front_and_up_in_the_path",
            "path = [[0.2, 0, 0, 0, 0, 0, 1, 0, 1, 0], [1.1, 0, 0, 0, 1, 0, 0, 0, 1, 0], "
            "[2.0, 0, 0, 0, 0, 0, -1, 0, 1, 0]]"}),
    [](const auto& info) { return std::string(info.param.name); });

// A narrow cone aimed at the listener is heard at full level; tipped up out of the way, at its
// outside volume.
TEST_F(ProgramTest, ConePitchTipsTheBeamAway) {
    const zau3d::Wav wav = render(
        "duration = 2.0\n[[source]]\ntone = { frequency = 500, seconds = 2.0 }\n"
        "position = [0, 0, 3]\n"
        "cone = { inner = 30, outer = 60, outside_volume = 0.1, "
        "turn = [[0.5, 180, 0], [1.5, 180, 90]] }\n");
    const double aimed = rms_between(wav, 0, 0.1, 0.4);
    const double tipped = rms_between(wav, 0, 1.6, 1.9);
    EXPECT_GT(aimed, 0.01);
    // 0.1 on the module's curve is -33.3 dB: about 1/46 of the level.
    EXPECT_NEAR(tipped / aimed, 1.0 / 46.2, 0.005);
}

}  // namespace
}  // namespace zau3d_test
