// The host's output and the module's lifetime against an active provider: the DirectSound
// objects a provider holds are never freed under it.
#include <string>

#include "tests/module/fixture.h"

namespace ztest {
namespace {

using OutputLifetime = ModuleTest;

bool mentions(const char* text, const char* part) {
    return std::string(text).find(part) != std::string::npos;
}

TEST_F(OutputLifetime, TheOutputIsNotClosedUnderAnActiveProvider) {
    activate_ok(sw);
    const auto data = pcm_bytes(40000);
    H3DSAMPLE s = playing_voice(sw, data);
    ASSERT_NE(s, nullptr);
    zau_close_digital();
    EXPECT_TRUE(mentions(zau_last_error(), "deactivate the providers first")) << zau_last_error();
    ASSERT_NE(device(), nullptr) << "the output stays open";
    // The provider's objects are still there to be used.
    sw.Z3D_set_3D_sample_volume(s, 0.5f);
    sw.Z3D_set_3D_rolloff_factor(2.0f);
    EXPECT_EQ(buffer_volume(sw, s), -1003);
    EXPECT_EQ(sw.Z3D_3D_rolloff_factor(), 2.0f);
    advance(500);
    ASSERT_EQ(deactivate(sw), kResultDone);
    reopen_output(zau_digital_config_defaults());  // closes now that nothing is held
}

TEST_F(OutputLifetime, SpeakerTypeFollowsTheHostsOutputAfterDeactivation) {
    activate_ok(sw);
    ASSERT_EQ(deactivate(sw), kResultDone);
    zau_close_digital();
    ASSERT_EQ(device(), nullptr);
    // The object of the last activation is gone with the output: nothing is sent to it.
    sw.Z3D_set_3D_speaker_type(3);
    EXPECT_EQ(sw.Z3D_3D_speaker_type(), 0);
    reopen_output(zau_digital_config_defaults());
    sw.Z3D_set_3D_speaker_type(3);
    EXPECT_EQ(sw.Z3D_3D_speaker_type(), 3) << "the reopened output's object is used";
}

TEST_F(OutputLifetime, UnloadingAnActiveModuleDeactivatesItFirst) {
    activate_ok(sw);
    activate_ok(hw);
    const auto data = pcm_bytes(40000);
    ASSERT_NE(playing_voice(sw, data), nullptr);
    ASSERT_NE(playing_voice(hw, data), nullptr);
    advance(200);
    zau_unload_provider_module(module_id_);
    module_id_ = 0;  // nothing of the module is left for the fixture to deactivate
    EXPECT_TRUE(module_objects().empty()) << module_objects().size() << " object(s) left";
    EXPECT_EQ(zau_mem_live_blocks(), 0);
    EXPECT_EQ(zau_timer_count(), 0);
    for (const auto& m : device()->misuses())
        ADD_FAILURE() << "DirectSound misuse: " << m;
    zau_close_digital();
    EXPECT_EQ(device(), nullptr) << zau_last_error();
}

}  // namespace
}  // namespace ztest
