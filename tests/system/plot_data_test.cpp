// What the picture is given: where starts were heard, the listener's facing over time, and the
// channels of the layout rendered with a note on those left silent.
#include "tools/zau3d/pictures/plot_data.h"

#include <gtest/gtest.h>

namespace zau3d {
namespace {

Scene turning_scene() {
    Scene scene;
    scene.duration = 4.0;
    scene.listener.motion.path = {{0.0, {0, 0, 0}}, {4.0, {4, 0, 0}}};
    scene.listener.turn = {{0.0, 0.0, 0.0}, {4.0, 90.0, 0.0}};
    SourceSpec source;
    source.name = "bell";
    source.motion.path = {{0.0, {-2, 1, 0}}, {4.0, {2, 3, 0}}};
    scene.sources.push_back(source);
    return scene;
}

TEST(PlotData, StartsAndTheListenerOverTime) {
    RenderReport report;
    report.sources.push_back({"bell", {1.0, 3.0}, {1.5}});
    Wav wav;
    wav.rate = 1000;
    wav.channels = 2;
    wav.samples.assign(8000, 0.25f);
    const PlotData d = plot_data(turning_scene(), report, wav, "t");

    ASSERT_EQ(d.sources.size(), 1u);
    const SourceTrack& bell = d.sources[0];
    ASSERT_EQ(bell.starts.size(), 2u);
    EXPECT_DOUBLE_EQ(bell.starts[0].first, 1.0);
    EXPECT_NEAR(bell.starts[0].second[0], -1.0, 1e-9);
    EXPECT_NEAR(bell.starts[0].second[1], 1.5, 1e-9);  // height kept for the side view
    EXPECT_NEAR(bell.starts[1].second[0], 1.0, 1e-9);
    ASSERT_EQ(bell.sounding.size(), 2u);
    EXPECT_DOUBLE_EQ(bell.sounding[0].second, 1.5);

    ASSERT_GE(d.listener_poses.size(), 2u);
    const ListenerPose& first = d.listener_poses.front();
    const ListenerPose& last = d.listener_poses.back();
    EXPECT_DOUBLE_EQ(first.time, 0.0);
    EXPECT_DOUBLE_EQ(last.time, 4.0);
    EXPECT_NEAR(first.front[2], 1.0, 1e-9);  // ahead at the start
    EXPECT_NEAR(last.front[0], 1.0, 1e-6);   // turned to +x by the end
    EXPECT_NEAR(last.position[0], 4.0, 1e-9);
}

// Starts at one place share a ring whose label gives every time (the first few, then a count).
TEST(PlotData, StartsAtOnePlaceShareAMark) {
    Scene scene = turning_scene();
    SourceSpec still;
    still.name = "bell";
    still.motion.position = {2, 0, 3};
    scene.sources.push_back(still);
    RenderReport report;
    report.sources.push_back({"moving", {1.0, 3.0}, {}});
    report.sources.push_back({"bell", {1.0, 3.7, 12.0}, {}});
    Wav wav;
    wav.rate = 1000;
    wav.channels = 2;
    wav.samples.assign(8000, 0.0f);
    PlotData d = plot_data(scene, report, wav, "t");
    ASSERT_EQ(d.sources.size(), 2u);
    ASSERT_EQ(d.sources[0].start_marks.size(), 2u);  // a moving source starts at two places
    EXPECT_EQ(d.sources[0].start_marks[1].label, "3 s");
    ASSERT_EQ(d.sources[1].start_marks.size(), 1u);
    EXPECT_EQ(d.sources[1].start_marks[0].label, "1, 3.7, 12 s");
    EXPECT_NEAR(d.sources[1].start_marks[0].position[2], 3.0, 1e-9);

    report.sources[1].starts = {1, 2, 3, 4, 5, 6};
    d = plot_data(scene, report, wav, "t");
    ASSERT_EQ(d.sources[1].start_marks.size(), 1u);
    EXPECT_EQ(d.sources[1].start_marks[0].label, "1, 2, 3, 4 s and 2 more");
}

TEST(PlotData, ChannelsOfTheLayoutWithTheSilentOnesNoted) {
    RenderReport report;
    Wav wav;
    wav.rate = 1000;
    wav.channels = 6;
    wav.samples.assign(6000, 0.0f);
    for (size_t f = 0; f < 1000; ++f) {
        for (size_t c : {0, 1, 4, 5})
            wav.samples[f * 6 + c] = 0.1f;
    }
    const PlotData d = plot_data(turning_scene(), report, wav, "t");
    ASSERT_EQ(d.channel_names.size(), 6u);
    // OpenAL Soft's 5.1 has its surrounds at the sides.
    EXPECT_EQ(d.channel_names[4], "side left");
    EXPECT_EQ(d.channel_names[5], "side right");
    ASSERT_EQ(d.channel_notes.size(), 6u);
    EXPECT_NE(d.channel_notes[2].find("phantom centre"), std::string::npos);
    EXPECT_NE(d.channel_notes[3].find("LFE"), std::string::npos);
    for (size_t c : {0, 1, 4, 5})
        EXPECT_EQ(d.channel_notes[c], "") << c;
}

}  // namespace
}  // namespace zau3d
