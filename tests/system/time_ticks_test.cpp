// The numbers along the pictures' time axis stay apart, however long the scene.
#include "tools/zau3d/pictures/time_ticks.h"

#include <gtest/gtest.h>

#include "tests/case_name.h"

namespace zau3d {
namespace {

// About the width of 11-point digits in a sans-serif face.
double label_px(const std::string& label) {
    // time_axis takes the measuring of labels as a function, so the test needs no font: "100"
    // counts as 19.5 px.
    return 6.5 * static_cast<double>(label.size());
}

struct AxisCase {
    double duration;
    double axis_px;
    const char* unit;
};

class TimeAxisOf : public ::testing::TestWithParam<AxisCase> {};

TEST_P(TimeAxisOf, LabelsApartAndAcrossTheScene) {
    const AxisCase c = GetParam();
    const TimeAxis axis = time_axis(c.duration, c.axis_px, label_px);
    EXPECT_EQ(axis.unit, c.unit);
    ASSERT_GE(axis.ticks.size(), 3u);
    EXPECT_EQ(axis.ticks.front().seconds, 0.0);
    // The small allowance is for rounding in a last tick that falls on the very end of the scene.
    EXPECT_LE(axis.ticks.back().seconds, c.duration * (1 + 1e-9));
    // The numbers reach most of the way along.
    EXPECT_GE(axis.ticks.back().seconds, c.duration * 0.6);
    for (size_t k = 1; k < axis.ticks.size(); ++k) {
        const TimeTick& a = axis.ticks[k - 1];
        const TimeTick& b = axis.ticks[k];
        const double apart_px = (b.seconds - a.seconds) / c.duration * c.axis_px;
        // Half of each label lies between two neighbouring ticks, and 12 px must stay clear
        // between them: "10" and "20", 13 px each, need ticks at least 25 px apart.
        EXPECT_GE(apart_px, (label_px(a.label) + label_px(b.label)) / 2 + 12)
            << a.label << " and " << b.label;
    }
}

// An hour is tried on 510 and on 150 px, where the same spacing rule leaves room for fewer labels.
// The test names carry the width as well, since the duration alone would repeat.
INSTANTIATE_TEST_SUITE_P(Durations, TimeAxisOf,
                         ::testing::Values(AxisCase{0.4, 510, "s"}, AxisCase{20, 510, "s"},
                                           AxisCase{95, 510, "s"}, AxisCase{599, 510, "s"},
                                           AxisCase{3600, 510, "min"}, AxisCase{36000, 510, "min"},
                                           AxisCase{3600, 150, "min"},
                                           AxisCase{1234.5, 300, "min"}),
                         [](const auto& info) {
                             return case_name::number(info.param.duration) + "_s_on_" +
                                    case_name::number(info.param.axis_px) + "_px";
                         });

TEST(TimeAxis, AnHourInMinutesOnRoundSteps) {
    const TimeAxis axis = time_axis(3600, 510, label_px);
    ASSERT_GE(axis.ticks.size(), 2u);
    // `seconds` stays in seconds while the label counts minutes: a tick at 600 is labelled "10".
    // With the first tick at 0, the second one's time is also the step.
    EXPECT_EQ(axis.ticks[1].label, std::to_string(static_cast<int>(axis.ticks[1].seconds / 60)));
    const double step_min = axis.ticks[1].seconds / 60;
    EXPECT_TRUE(step_min == 5 || step_min == 10 || step_min == 20) << step_min;
}

}  // namespace
}  // namespace zau3d
