// Handles and data the module must survive: callbacks acting on their own voice, handles that
// are no voice, and widths and rates it cannot play.
#include <string>
#include <vector>

#include "tests/module/fixture.h"
#include "tests/module/sample_fixture.h"

namespace ztest {
namespace {

// Callbacks that act on their own voice from the host's timer.
TEST_F(SampleOps, CallbackMayRestartReleaseOrReloadItsOwnVoice) {
    const auto data = pcm_bytes(900);
    const auto other = pcm_bytes(2000, 4);
    H3DSAMPLE restart = voice_with(sw, data);
    H3DSAMPLE release = voice_with(sw, data);
    H3DSAMPLE reload = voice_with(sw, data);
    ASSERT_TRUE(restart && release && reload);
    EosRecorder on_restart, on_release, on_reload;
    // The count stops the chain: the notices find 0, 1 and 2, so the first two restart the voice
    // and the third does not, which gives three notices in all.
    int restarts = 0;
    on_restart.action = [&] {
        if (restarts++ < 2) sw.Z3D_start_3D_sample(restart);
    };
    on_release.action = [&] { sw.Z3D_release_3D_sample_handle(release); };
    const SoundInfo info = sound_info(other);
    on_reload.action = [&] { EXPECT_EQ(sw.Z3D_set_3D_sample_data(reload, &info), 1); };
    // The actions are set before the callbacks are installed and the voices started, so a notice
    // cannot find its recorder without one. They capture the handles and info by reference, and
    // those outlive the advance() calls below.
    sw.Z3D_set_3D_EOS(on_restart.user(), restart, &EosRecorder::callback);
    sw.Z3D_set_3D_EOS(on_release.user(), release, &EosRecorder::callback);
    sw.Z3D_set_3D_EOS(on_reload.user(), reload, &EosRecorder::callback);
    for (H3DSAMPLE s : {restart, release, reload})
        sw.Z3D_start_3D_sample(s);
    // The data is over after about 20 ms and the notice comes from a timer tick after that, so 60
    // ms is enough for the first notice of each voice but not for a second one on the restarted
    // voice.
    advance(60);
    EXPECT_EQ(on_restart.values.size(), 1u);
    // The mask drops the 0x100 flag that a notified voice carries, so either form of playing
    // passes.
    EXPECT_EQ(sw.Z3D_3D_sample_status(restart) & 0xFF, kPlaying) << "played again";
    // The restart has copied the whole sample again, which puts the offset at its end.
    EXPECT_EQ(sw.Z3D_3D_sample_offset(restart), 900u);
    EXPECT_EQ(sw.Z3D_3D_sample_status(release), kFree);
    EXPECT_EQ(sw.Z3D_3D_sample_length(reload), 2000u);
    EXPECT_EQ(sw.Z3D_3D_sample_status(reload), kDone);
    advance(5000);
    EXPECT_EQ(on_restart.values.size(), 3u) << "each restart earns its own notice";
    EXPECT_EQ(on_release.values.size(), 1u);
    EXPECT_EQ(on_reload.values.size(), 1u) << "new data cleared the callback";
}

TEST_F(SampleOps, HandlesThatAreNoVoiceAreIgnored) {
    // A record that looks like a voice but is not one of the table's, and no record at all.
    struct Fake {
        int32_t kind = 0;
        int32_t index = 0;
        uint32_t state = kPlaying;
        uint8_t rest[512] = {};
    } fake;
    // The copy is taken before the calls and compared byte for byte afterwards. That works because
    // the members, 12 bytes of integers and 512 of filler, leave no padding whose contents could
    // differ.
    const Fake before = fake;
    const auto data = pcm_bytes(100);
    const SoundInfo info = sound_info(data);
    // Recording covers just the calls with bad handles. The real voice is allocated after the
    // check, because its own DirectSound calls would otherwise be counted.
    start_recording();
    for (H3DSAMPLE h : {static_cast<H3DSAMPLE>(&fake), static_cast<H3DSAMPLE>(nullptr)}) {
        // Each entry point has to reject the handle for itself, so the calls go through playback,
        // loading, settings and queries. The fake's state reads playing, which would let a check
        // of the state alone through.
        sw.Z3D_start_3D_sample(h);
        sw.Z3D_stop_3D_sample(h);
        sw.Z3D_resume_3D_sample(h);
        sw.Z3D_end_3D_sample(h);
        sw.Z3D_release_3D_sample_handle(h);
        EXPECT_EQ(sw.Z3D_set_3D_sample_data(h, &info), 0);
        sw.Z3D_set_3D_sample_volume(h, 0.5f);
        sw.Z3D_set_3D_sample_playback_rate(h, 8000);
        sw.Z3D_set_3D_sample_cone(h, 1, 2, 3);
        sw.Z3D_set_3D_sample_distances(h, 1, 2);
        sw.Z3D_set_3D_sample_loop_block(h, 0, 10);
        (void)sw.Z3D_3D_sample_volume(h);
        (void)sw.Z3D_3D_sample_length(h);
        (void)sw.Z3D_set_3D_EOS(0, h, nullptr);
        EXPECT_EQ(sw.Z3D_3D_sample_query_attribute(h, 2), 0u);
    }
    EXPECT_EQ(sw.Z3D_active_3D_sample_count(), 0);
    EXPECT_TRUE(recorded().empty()) << describe(recorded());
    EXPECT_EQ(std::memcmp(&fake, &before, sizeof fake), 0)
        << "the module wrote into a record it does not own";

    // No description at all.
    H3DSAMPLE s = sw.Z3D_allocate_3D_sample_handle();
    ASSERT_NE(s, nullptr);
    // A missing description is refused like bad data, and the voice remains allocated and done.
    EXPECT_EQ(sw.Z3D_set_3D_sample_data(s, nullptr), 0);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kDone);
}

// Widths the module cannot play: refused or played without harm, never a crash or a hang.
TEST_F(SampleOps, UnusualBitsAndRatesAreSafe) {
    struct Case {
        int32_t bits;
        int32_t rate;
    };
    // The odd length leaves half a 16-bit sample at the end, and the loop block below starts at
    // the odd offset 3, so alignment is strained along with width and rate.
    const auto data = pcm_bytes(3001);
    for (const Case c : {Case{0, 22050}, Case{4, 22050}, Case{12, 22050}, Case{24, 22050},
                         Case{32, 22050}, Case{-16, 22050}, Case{16, 0}, Case{8, -5}}) {
        SCOPED_TRACE(::testing::Message() << c.bits << " bits at " << c.rate);
        H3DSAMPLE s = sw.Z3D_allocate_3D_sample_handle();
        ASSERT_NE(s, nullptr);
        const SoundInfo info = sound_info(data, c.rate, c.bits);
        // Both outcomes are allowed here. A case that is accepted must also get through a looped
        // start and two seconds of service; one that is refused goes straight to release.
        if (sw.Z3D_set_3D_sample_data(s, &info) == 1) {
            sw.Z3D_set_3D_sample_loop_block(s, 3, 2000);
            sw.Z3D_set_3D_sample_loop_count(s, 2);
            sw.Z3D_start_3D_sample(s);
            advance(2000);
            (void)sw.Z3D_3D_sample_status(s);
        }
        // Releasing in each round returns the voice before the next case and lets the final count
        // of zero catch a case that was left playing.
        sw.Z3D_release_3D_sample_handle(s);
    }
    EXPECT_EQ(sw.Z3D_active_3D_sample_count(), 0);
}

}  // namespace
}  // namespace ztest
