// 3D objects: positions, velocities and orientations of samples and the listener as DirectSound3D
// receives them, their advance by velocity, and the 100 ms motion service.
#include <atomic>
#include <cstddef>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/voice_table.h"
#include "tests/module/fixture.h"

namespace ztest {
namespace {

// The tests drive a provider's 3D calls on one voice and on the listener, then compare the calls
// recorded at DirectSound, the values the device holds and what the provider's getters return. The
// fixture makes the voice loop without end, so it is still playing when a test runs the clock for
// a second. Movement is caused either by a direct Z3D_3D_update_position call or by advancing time
// until the motion service steps. The last test runs that service on a second thread while the
// first sets and reads positions.
class Positioning : public OneVoiceTest {
protected:
    void SetUp() override {
        OneVoiceTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function only, so without this check
        // the next line would use a voice that may not exist.
        if (HasFatalFailure()) return;
        sw.Z3D_set_3D_sample_loop_count(s_, 0);  // plays without end
    }
    const std::vector<uint8_t>* voice_data() const override { return &data_; }

    // The outputs start at -99, so a getter that writes nothing cannot pass for one that reports
    // 0.
    D3DVECTOR position_of(H3DPOBJECT object) {
        D3DVECTOR v{-99, -99, -99};
        sw.Z3D_3D_position(object, &v.x, &v.y, &v.z);
        return v;
    }

    // Initialised with the fixture object, so it is ready before SetUp runs, and it stays alive as
    // long as the test does.
    std::vector<uint8_t> data_ = pcm_bytes(100000);
};

// The provider takes units per millisecond and DirectSound receives units per second: 0.5 is sent
// as 500 while the getter still returns 0.5.
TEST_F(Positioning, SampleVelocityReachesDirectSoundTimesAThousand) {
    // Looked up outside the recorded section, so the list holds only what the two setters cause.
    IDirectSound3DBuffer* b3 = buffer3d(sw, s_);
    const auto calls = calls_during([&] {
        sw.Z3D_set_3D_velocity_vector(s_, 1.0f, 0.0f, 0.0f);
        sw.Z3D_set_3D_velocity_vector(s_, 0.5f, -0.25f, 2.0f);
    });
    ASSERT_EQ(calls.size(), 2u) << describe(calls);
    EXPECT_EQ(calls[0].object, b3);
    EXPECT_EQ(calls[0].method, "SetVelocity");
    EXPECT_EQ(calls[0].args, "1000, 0, 0, IMMEDIATE");
    EXPECT_EQ(calls[1].args, "500, -250, 2000, IMMEDIATE");
    const DS3DBUFFER p = buffer_params(sw, s_);
    EXPECT_EQ(p.vVelocity.x, 500.0f);
    EXPECT_EQ(p.vVelocity.y, -250.0f);
    EXPECT_EQ(p.vVelocity.z, 2000.0f);
    float x = 0, y = 0, z = 0;
    sw.Z3D_3D_velocity(s_, &x, &y, &z);
    EXPECT_EQ(x, 0.5f) << "stored in units per millisecond";
    EXPECT_EQ(y, -0.25f);
    EXPECT_EQ(z, 2.0f);
}

// 0.003 has no exact binary form, so its product with 1000 is compared with a tolerance; the other
// values are exact.
TEST_F(Positioning, ListenerVelocityReachesDirectSoundTimesAThousand) {
    H3DPOBJECT l = sw.Z3D_3D_open_listener();
    const auto calls = calls_during([&] { sw.Z3D_set_3D_velocity_vector(l, 0.0f, 0.003f, -1.0f); });
    ASSERT_EQ(calls.size(), 1u) << describe(calls);
    EXPECT_EQ(calls[0].object, listener());
    EXPECT_EQ(calls[0].args, "0, 3, -1000, IMMEDIATE");
    EXPECT_FLOAT_EQ(listener_params().vVelocity.y, 3.0f);
    EXPECT_EQ(listener_params().vVelocity.z, -1000.0f);
}

// The direction is multiplied by the magnitude as it stands: (0, 0, 2) times 3 gives 6, where a
// normalised direction would give 3. Likewise (1, 1, 0) times 2 gives 2 and 2, not about 1.41.
TEST_F(Positioning, VelocityFromDirectionAndMagnitudeIsNotNormalised) {
    sw.Z3D_set_3D_velocity(s_, 0.0f, 0.0f, 2.0f, 3.0f);
    float x = -1, y = -1, z = -1;
    sw.Z3D_3D_velocity(s_, &x, &y, &z);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(z, 6.0f);
    EXPECT_EQ(buffer_params(sw, s_).vVelocity.z, 6000.0f);
    sw.Z3D_set_3D_velocity(s_, 1.0f, 1.0f, 0.0f, 2.0f);
    sw.Z3D_3D_velocity(s_, &x, &y, &z);
    EXPECT_EQ(x, 2.0f);
    EXPECT_EQ(y, 2.0f);
}

// Positions go out unscaled, unlike velocities, and with the immediate flag, so no later commit is
// needed for the device to show them.
TEST_F(Positioning, PositionIsSentImmediately) {
    const auto calls = calls_during([&] {
        sw.Z3D_set_3D_position(s_, 1.0f, 2.0f, -3.5f);
        sw.Z3D_set_3D_position(sw.Z3D_3D_open_listener(), -4.0f, 0.0f, 8.0f);
    });
    ASSERT_EQ(calls.size(), 2u) << describe(calls);
    EXPECT_EQ(calls[0].object, buffer3d(sw, s_));
    EXPECT_EQ(calls[0].args, "1, 2, -3.5, IMMEDIATE");
    EXPECT_EQ(calls[1].object, listener());
    EXPECT_EQ(calls[1].args, "-4, 0, 8, IMMEDIATE");
    EXPECT_EQ(buffer_params(sw, s_).vPosition.z, -3.5f);
    EXPECT_EQ(listener_params().vPosition.x, -4.0f);
}

// A DirectSound3D buffer has a cone direction but no up vector. The up part therefore lives only
// in the provider's record, and the getter must still return it.
TEST_F(Positioning, SampleOrientationSendsOnlyTheFront) {
    const auto calls =
        calls_during([&] { sw.Z3D_set_3D_orientation(s_, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f); });
    ASSERT_EQ(calls.size(), 1u) << describe(calls);
    EXPECT_EQ(calls[0].method, "SetConeOrientation");
    EXPECT_EQ(calls[0].args, "1, 0, 0, IMMEDIATE");
    EXPECT_EQ(buffer_params(sw, s_).vConeOrientation.x, 1.0f);
    // No expected component is -1, so one that the getter leaves unwritten is noticed.
    float o[6] = {-1, -1, -1, -1, -1, -1};
    sw.Z3D_3D_orientation(s_, &o[0], &o[1], &o[2], &o[3], &o[4], &o[5]);
    const float want[6] = {1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(o[i], want[i]) << "component " << i;
}

// Both vectors travel in one call, the front's three numbers first and then the top's.
TEST_F(Positioning, ListenerOrientationSendsFrontAndTop) {
    H3DPOBJECT l = sw.Z3D_3D_open_listener();
    const auto calls =
        calls_during([&] { sw.Z3D_set_3D_orientation(l, 0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f); });
    ASSERT_EQ(calls.size(), 1u) << describe(calls);
    EXPECT_EQ(calls[0].method, "SetOrientation");
    EXPECT_EQ(calls[0].args, "0, 0, -1, 0, 1, 0, IMMEDIATE");
    EXPECT_EQ(listener_params().vOrientFront.z, -1.0f);
    EXPECT_EQ(listener_params().vOrientTop.y, 1.0f);
}

// Each output pointer is optional on its own. The components asked for have different values, so
// one delivered through the wrong pointer would fail. The calls with nothing but null pointers
// check just that they return.
TEST_F(Positioning, GettersSkipNullOutPointers) {
    sw.Z3D_set_3D_position(s_, 1.0f, 2.0f, 3.0f);
    float y = 0;
    sw.Z3D_3D_position(s_, nullptr, &y, nullptr);
    EXPECT_EQ(y, 2.0f);
    sw.Z3D_set_3D_velocity_vector(s_, 4.0f, 5.0f, 6.0f);
    float x = 0, z = 0;
    sw.Z3D_3D_velocity(s_, &x, nullptr, &z);
    EXPECT_EQ(x, 4.0f);
    EXPECT_EQ(z, 6.0f);

    H3DPOBJECT l = sw.Z3D_3D_open_listener();
    sw.Z3D_set_3D_orientation(l, 0.0f, 0.0f, 1.0f, 0.0f, 0.5f, 0.25f);
    float fz = 0, uy = 0, uz = 0;
    sw.Z3D_3D_orientation(l, nullptr, nullptr, &fz, nullptr, &uy, &uz);
    EXPECT_EQ(fz, 1.0f);
    EXPECT_EQ(uy, 0.5f);
    EXPECT_EQ(uz, 0.25f);
    sw.Z3D_3D_orientation(s_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    sw.Z3D_3D_position(l, nullptr, nullptr, nullptr);
}

// Handles point at records whose first word tells the kind, 0 for a sample and 1 for the listener.
// Opening an object yields null, and the close calls leave both the record and DirectSound
// untouched.
TEST_F(Positioning, ListenerAndObjectHandles) {
    H3DPOBJECT l = sw.Z3D_3D_open_listener();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(sw.Z3D_3D_open_listener(), l) << "the same record on every call";
    EXPECT_NE(hw.Z3D_3D_open_listener(), l) << "each provider has its own";
    EXPECT_EQ(hw.Z3D_3D_open_listener(), hw.Z3D_3D_open_listener()) << "also while inactive";
    int32_t kind = -1;
    std::memcpy(&kind, l, sizeof kind);
    EXPECT_EQ(kind, 1) << "the listener record's first word";
    std::memcpy(&kind, s_, sizeof kind);
    EXPECT_EQ(kind, 0) << "a sample record's first word";
    EXPECT_EQ(sw.Z3D_3D_open_object(), nullptr);
    EXPECT_EQ(hw.Z3D_3D_open_object(), nullptr);

    start_recording();
    sw.Z3D_3D_close_listener(l);
    sw.Z3D_3D_close_object(l);
    sw.Z3D_3D_close_object(s_);
    EXPECT_TRUE(recorded().empty()) << describe(recorded());
    stop_recording();
    EXPECT_EQ(sw.Z3D_3D_open_listener(), l);
    sw.Z3D_set_3D_position(l, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(listener_params().vPosition.x, 1.0f) << "closing changed nothing";
    // The voice was never started, so done is its state from the set-up; Z3D_3D_close_object did
    // not release it.
    EXPECT_EQ(sw.Z3D_3D_sample_status(s_), kDone);
}

// The foreign record begins with 7, which is neither kind word. Setters must send and store
// nothing, and getters must leave their outputs at -5.
TEST_F(Positioning, NullAndForeignObjectsAreLeftAlone) {
    struct Other {
        int32_t kind = 7;
        float rest[64] = {};
    } other;
    const Other before = other;
    start_recording();
    for (H3DPOBJECT o : {static_cast<H3DPOBJECT>(nullptr), static_cast<H3DPOBJECT>(&other)}) {
        sw.Z3D_set_3D_position(o, 1, 2, 3);
        sw.Z3D_set_3D_velocity_vector(o, 1, 2, 3);
        sw.Z3D_set_3D_velocity(o, 1, 2, 3, 4);
        sw.Z3D_set_3D_orientation(o, 1, 0, 0, 0, 1, 0);
        sw.Z3D_3D_update_position(o, 100.0f);
        sw.Z3D_3D_auto_update_position(o, 1);
        float v[6] = {-5, -5, -5, -5, -5, -5};
        sw.Z3D_3D_position(o, &v[0], &v[1], &v[2]);
        sw.Z3D_3D_velocity(o, &v[0], &v[1], &v[2]);
        sw.Z3D_3D_orientation(o, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
        for (float f : v)
            EXPECT_EQ(f, -5.0f) << "a getter wrote through for a non-object";
    }
    EXPECT_TRUE(recorded().empty()) << describe(recorded());
    // The struct is an int32_t followed by floats, with no padding, so comparing raw bytes is
    // reliable.
    EXPECT_EQ(std::memcmp(&other, &before, sizeof other), 0) << "a foreign record was written";
}

// Pointers into a voice table that are not a voice's start, in either provider's table, are no
// object, whatever word they point at: 0 (voice 0's index) would read as a sample, 1 (voice 1's
// index) as the listener.
TEST_F(Positioning, PointersInsideAVoiceTableAreLeftAlone) {
    // The fixture's voice belongs to the software provider, so the hardware one is activated to
    // have a second voice table in play.
    activate_ok(hw);
    const auto data = pcm_bytes(900);
    H3DSAMPLE first = voice_with(hw, data);
    H3DSAMPLE second = voice_with(hw, data);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Steps from the voice's start to its index field, so the word read there is the voice's
    // number instead of a kind.
    const auto inside = [](H3DSAMPLE voice) {
        return static_cast<H3DPOBJECT>(static_cast<char*>(voice) + offsetof(Sample3D, index));
    };
    // Guards the premise: if the second voice did not have index 1, the case that looks like a
    // listener would not be tried.
    ASSERT_EQ(static_cast<Sample3D*>(second)->index, 1) << "the word the pointer points at";
    // Collects two voices and both listeners, four positions or twelve floats, taken before and
    // after so that a write to the wrong record is found.
    const auto positions = [&] {
        std::vector<float> all;
        for (H3DPOBJECT o : {static_cast<H3DPOBJECT>(first), static_cast<H3DPOBJECT>(second),
                             hw.Z3D_3D_open_listener()}) {
            float v[3] = {};
            hw.Z3D_3D_position(o, &v[0], &v[1], &v[2]);
            all.insert(all.end(), v, v + 3);
        }
        const D3DVECTOR l = position_of(sw.Z3D_3D_open_listener());
        all.insert(all.end(), {l.x, l.y, l.z});
        return all;
    };
    const std::vector<float> before = positions();
    start_recording();
    // Each of the three pointers is given to both providers, so a provider also meets pointers
    // into the other one's table.
    for (H3DPOBJECT o : {inside(first), inside(second), inside(s_)}) {
        for (Provider* p : {&sw, &hw}) {
            p->Z3D_set_3D_position(o, 1, 2, 3);
            p->Z3D_set_3D_velocity_vector(o, 1, 2, 3);
            p->Z3D_set_3D_orientation(o, 1, 0, 0, 0, 1, 0);
            p->Z3D_3D_update_position(o, 100.0f);
            p->Z3D_3D_auto_update_position(o, 1);
            float v[3] = {-5, -5, -5};
            p->Z3D_3D_position(o, &v[0], &v[1], &v[2]);
            EXPECT_EQ(std::vector<float>(v, v + 3), std::vector<float>(3, -5.0f));
        }
    }
    EXPECT_TRUE(recorded().empty()) << describe(recorded());
    EXPECT_EQ(positions(), before);
}

TEST_F(Positioning, AFreeVoiceIsPlacedLikeAnyOther) {
    // Fetched before the release, to show afterwards that the call reached the same buffer.
    IDirectSound3DBuffer* kept = buffer3d(sw, s_);
    sw.Z3D_release_3D_sample_handle(s_);
    const auto calls = calls_during([&] { sw.Z3D_set_3D_position(s_, 7.0f, 8.0f, 9.0f); });
    const D3DVECTOR p = position_of(s_);
    EXPECT_EQ(p.x, 7.0f);
    EXPECT_EQ(p.y, 8.0f);
    EXPECT_EQ(p.z, 9.0f);
    // The state word plays no part: the buffer the free voice keeps receives the position.
    ASSERT_EQ(calls.size(), 1u) << describe(calls);
    EXPECT_EQ(calls[0].object, kept);
    EXPECT_EQ(calls[0].args, "7, 8, 9, IMMEDIATE");
}

// Setters must fill the record even with no DirectSound listener to send to, because the getters
// and the position update read from it. The y velocity is 0, so y keeps its 2.
TEST_F(Positioning, InactiveListenerStoresWithoutDirectSound) {
    H3DPOBJECT l = hw.Z3D_3D_open_listener();  // the hardware provider is not active
    start_recording();
    hw.Z3D_set_3D_position(l, 1.0f, 2.0f, 3.0f);
    hw.Z3D_set_3D_velocity_vector(l, 1.0f, 0.0f, 0.0f);
    hw.Z3D_set_3D_orientation(l, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    hw.Z3D_3D_update_position(l, 10.0f);
    EXPECT_TRUE(recorded().empty()) << describe(recorded());
    stop_recording();
    float x = 0, y = 0, z = 0;
    hw.Z3D_3D_position(l, &x, &y, &z);
    EXPECT_EQ(x, 11.0f) << "advanced by 10 ms at 1 unit per ms";
    EXPECT_EQ(y, 2.0f);
}

// One velocity and an elapsed time in milliseconds; moves tells whether the update should change
// the position at all.
struct UpdateCase {
    const char* name;
    D3DVECTOR velocity;
    float elapsed;
    bool moves;
};

class UpdatePosition : public Positioning, public ::testing::WithParamInterface<UpdateCase> {};

// Each object starts at (1, 2, 3). Without movement the update must also send nothing, so a
// resting object costs no DirectSound call.
TEST_P(UpdatePosition, AdvancesByVelocityAboveTheThreshold) {
    const UpdateCase& c = GetParam();
    for (H3DPOBJECT o : {static_cast<H3DPOBJECT>(s_), sw.Z3D_3D_open_listener()}) {
        SCOPED_TRACE(o == s_ ? "sample" : "listener");
        sw.Z3D_set_3D_position(o, 1.0f, 2.0f, 3.0f);
        sw.Z3D_set_3D_velocity_vector(o, c.velocity.x, c.velocity.y, c.velocity.z);
        const auto calls = calls_during([&] { sw.Z3D_3D_update_position(o, c.elapsed); });
        const D3DVECTOR p = position_of(o);
        if (!c.moves) {
            EXPECT_TRUE(calls.empty()) << describe(calls);
            EXPECT_EQ(p.x, 1.0f);
            EXPECT_EQ(p.y, 2.0f);
            EXPECT_EQ(p.z, 3.0f);
            // Goes on to the listener; a return here would leave it untested in the cases without
            // movement.
            continue;
        }
        // Case Whole gives 1 + 1 * 0.5 = 1.5, then 3 and 4.5. The comparison is exact, so the
        // module must reach the same float results as this expression.
        const float want[3] = {1.0f + c.velocity.x * c.elapsed, 2.0f + c.velocity.y * c.elapsed,
                               3.0f + c.velocity.z * c.elapsed};
        EXPECT_EQ(p.x, want[0]);
        EXPECT_EQ(p.y, want[1]);
        EXPECT_EQ(p.z, want[2]);
        ASSERT_EQ(calls.size(), 1u) << describe(calls);
        EXPECT_EQ(calls[0].method, "SetPosition");
        const D3DVECTOR sent =
            o == s_ ? buffer_params(sw, s_).vPosition : listener_params().vPosition;
        EXPECT_EQ(sent.x, want[0]);
        EXPECT_EQ(sent.y, want[1]);
        EXPECT_EQ(sent.z, want[2]);
    }
}

// The limit applies to velocity, not distance: 0.00009 over 100 ms would cover 0.009 and is
// ignored, while 0.0001 over 10 ms covers 0.001 and moves. One component at the limit in absolute
// value is enough, and then the small ones advance too: in OneComponentEnough x goes from 1 to
// 1.0001.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdatePosition,
    ::testing::Values(UpdateCase{"BelowThreshold", {0.00005f, -0.00005f, 0.0f}, 10.0f, false},
                      UpdateCase{"Zero", {0.0f, 0.0f, 0.0f}, 100.0f, false},
                      UpdateCase{"JustBelow", {0.0f, 0.0f, 0.00009f}, 100.0f, false},
                      UpdateCase{"AtThreshold", {0.0001f, 0.0f, 0.0f}, 10.0f, true},
                      UpdateCase{"NegativeAtThreshold", {-0.0001f, 0.0f, 0.0f}, 10.0f, true},
                      UpdateCase{"OneComponentEnough", {0.00005f, 0.0f, 0.5f}, 2.0f, true},
                      UpdateCase{"Whole", {1.0f, 2.0f, 3.0f}, 0.5f, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The motion service moves a voice with auto-update on only while it is playing or stopped.
struct MotionCase {
    const char* name;
    int state;  // 0 playing, 1 stopped, 2 done, 3 free, 4 playing with auto-update off, 5 0x104
    bool moves;
};

class Motion : public Positioning, public ::testing::WithParamInterface<MotionCase> {};

// Puts the voice into the wanted state, gives it a velocity, then compares its position before and
// after one second of service time.
TEST_P(Motion, EveryHundredMilliseconds) {
    const MotionCase& c = GetParam();
    // Declared outside the switch because the voice may still use the data, and the callback the
    // recorder, while time advances below.
    const auto shorter = pcm_bytes(900);
    EosRecorder eos;
    switch (c.state) {
        case 0:
        case 4:
            sw.Z3D_start_3D_sample(s_);
            break;
        case 1:
            sw.Z3D_start_3D_sample(s_);
            sw.Z3D_stop_3D_sample(s_);
            break;
        // Nothing to do: a voice that has data but was not started is already done.
        case 2:
            break;
        case 3:
            sw.Z3D_release_3D_sample_handle(s_);
            break;
        // The 900 bytes have to run out during the 60 ms advance below; the check on the recorder
        // confirms that the end was notified.
        case 5: {
            const SoundInfo info = sound_info(shorter);
            ASSERT_EQ(sw.Z3D_set_3D_sample_data(s_, &info), 1);
            sw.Z3D_set_3D_EOS(eos.user(), s_, &EosRecorder::callback);
            sw.Z3D_start_3D_sample(s_);
            break;
        }
    }
    sw.Z3D_set_3D_position(s_, 0.0f, 0.0f, 0.0f);
    sw.Z3D_set_3D_velocity_vector(s_, 1.0f, 0.0f, -0.5f);
    // Has to follow the switch, since loading new data in case 5 turns auto-update off and would
    // undo an earlier setting.
    sw.Z3D_3D_auto_update_position(s_, c.state == 4 ? 0 : 1);
    advance(60);  // past the first streaming tick, off the motion timer's period
    if (c.state == 5) {
        ASSERT_EQ(eos.values.size(), 1u) << "not in 0x104";
    }
    // Taken after the first advance, so a step that already happened does not count; only the
    // difference is compared.
    const D3DVECTOR start = position_of(s_);
    advance(1000);
    const D3DVECTOR end = position_of(s_);
    if (!c.moves) {
        EXPECT_EQ(end.x, start.x);
        EXPECT_EQ(end.z, start.z);
        return;
    }
    // Ten steps of 100 ms at 1 unit per ms make 1000, and at -0.5 they make -500. These values are
    // exact in float.
    EXPECT_EQ(end.x - start.x, 1000.0f) << "ten steps of 100 ms";
    EXPECT_EQ(end.z - start.z, -500.0f);
    EXPECT_EQ(buffer_params(sw, s_).vPosition.x, end.x) << "sent to DirectSound";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Motion,
    ::testing::Values(MotionCase{"Playing", 0, true}, MotionCase{"Stopped", 1, true},
                      MotionCase{"Done", 2, false}, MotionCase{"Free", 3, false},
                      MotionCase{"AutoUpdateOff", 4, false}, MotionCase{"EndNotified", 5, false}),
    [](const auto& info) { return std::string(info.param.name); });

// At -2 units per ms, ten steps take z from 0 to -2000. After the flag is cleared the velocity is
// still set, yet the position must hold.
TEST_F(Positioning, MotionMovesTheListenerWithAutoUpdate) {
    H3DPOBJECT l = sw.Z3D_3D_open_listener();
    sw.Z3D_set_3D_velocity_vector(l, 0.0f, 0.0f, -2.0f);
    advance(50);
    EXPECT_EQ(position_of(l).z, 0.0f) << "auto-update is off";
    sw.Z3D_3D_auto_update_position(l, 1);
    advance(1000);
    EXPECT_EQ(position_of(l).z, -2000.0f);
    EXPECT_EQ(listener_params().vPosition.z, -2000.0f);
    sw.Z3D_3D_auto_update_position(l, 0);
    advance(1000);
    EXPECT_EQ(position_of(l).z, -2000.0f);
}

// The velocity is set again after reactivation but the flag is not, so movement proves that the
// flag was kept. The same listener handle is used throughout.
TEST_F(Positioning, ListenerAutoUpdateSurvivesReactivation) {
    H3DPOBJECT l = sw.Z3D_3D_open_listener();
    sw.Z3D_3D_auto_update_position(l, 1);
    ASSERT_EQ(deactivate(sw), kResultDone);
    activate_ok(sw);  // velocity back to 0, the flag kept
    sw.Z3D_set_3D_velocity_vector(l, 1.0f, 0.0f, 0.0f);
    advance(50);
    const float x0 = position_of(l).x;
    advance(1000);
    EXPECT_EQ(position_of(l).x - x0, 1000.0f);
}

// The flag is set at the top of each pass, because the pass before has switched it off.
TEST_F(Positioning, NewDataOrAllocationSwitchesSampleAutoUpdateOff) {
    const SoundInfo info = sound_info(data_);
    for (const bool reallocate : {false, true}) {
        SCOPED_TRACE(reallocate ? "allocation" : "new data");
        sw.Z3D_3D_auto_update_position(s_, 1);
        if (reallocate) {
            sw.Z3D_release_3D_sample_handle(s_);
            // The released voice must be the one handed out again, or s_ would not name the
            // allocated voice below.
            ASSERT_EQ(sw.Z3D_allocate_3D_sample_handle(), s_);
            // New data would switch it off as well: the allocation is seen in the record.
            EXPECT_EQ(static_cast<const Sample3D*>(s_)->auto_update, 0);
        }
        ASSERT_EQ(sw.Z3D_set_3D_sample_data(s_, &info), 1);
        // Endless looping and a start make sure the voice is playing, so standing still can only
        // come from the flag. With it on, 500 ms would have added 500 to x.
        sw.Z3D_set_3D_sample_loop_count(s_, 0);
        sw.Z3D_set_3D_velocity_vector(s_, 1.0f, 0.0f, 0.0f);
        sw.Z3D_start_3D_sample(s_);
        const float x0 = position_of(s_).x;
        advance(500);
        EXPECT_EQ(position_of(s_).x, x0) << "auto-update switched off";
    }
}

// The failure armed on the device makes loading the data return 0 and leaves the voice without a
// buffer. Its record still works: x is set to 1 and ten milliseconds at 1 unit per ms bring it to
// 11.
TEST_F(Positioning, AVoiceWithoutBufferOnlyStores) {
    const auto data8 = pcm_bytes(500);
    device()->fail_create_buffer(1);
    const SoundInfo info = sound_info(data8, 22050, 8);
    ASSERT_EQ(sw.Z3D_set_3D_sample_data(s_, &info), 0);
    start_recording();
    sw.Z3D_set_3D_position(s_, 1, 2, 3);
    sw.Z3D_set_3D_velocity_vector(s_, 1, 2, 3);
    sw.Z3D_set_3D_orientation(s_, 1, 0, 0, 0, 1, 0);
    sw.Z3D_3D_update_position(s_, 10.0f);
    EXPECT_TRUE(recorded().empty()) << describe(recorded());
    EXPECT_EQ(position_of(s_).x, 11.0f);
}

// A position a client sets on a moving voice, against the motion routine on another thread: the
// routine steps from the old position or from the new one, whole, and a reader sees whole
// vectors. Every position here has three equal coordinates, and each step keeps them equal. The
// host lock is off, so that nothing but the module orders the two threads.
TEST_F(Positioning, AClientsPositionIsNeverTornByTheMotionStep) {
    // The old setting is kept and put back at the end, so that the change does not outlast this
    // test.
    const int32_t previous = VOK_set_preference(kPrefLockProtection, 0);
    sw.Z3D_start_3D_sample(s_);
    sw.Z3D_set_3D_velocity_vector(s_, 1.0f, 1.0f, 1.0f);
    sw.Z3D_3D_auto_update_position(s_, 1);
    std::atomic<bool> stop{false};
    // Each turn advances 100 ms, the period of the motion service. No ASSERT may stand between
    // here and the join, because leaving the function with a joinable thread ends the program.
    std::thread motion([&] {
        while (!stop.load())
            advance(100);
    });
    int torn = 0;
    // Makes up to 200000 reads and stops at the first torn one, so a failure is reported once.
    for (int k = 0; k < 200000 && torn == 0; ++k) {
        // A new position every 64th read leaves time for motion steps in between. At k = 1024 all
        // three coordinates become 24.
        if (k % 64 == 0) {
            const float v = static_cast<float>(k % 1000);
            sw.Z3D_set_3D_position(s_, v, v, v);
        }
        float x = 0, y = 0, z = 0;
        sw.Z3D_3D_position(s_, &x, &y, &z);
        // Equal inputs plus equal steps stay equal even when rounded, so a difference means that
        // old and new coordinates were mixed.
        if (x != y || y != z) {
            ++torn;
            ADD_FAILURE() << "torn position " << x << ", " << y << ", " << z;
        }
    }
    // The thread is joined before the preference is restored, so the lock setting does not change
    // while it is still running.
    stop.store(true);
    motion.join();
    VOK_set_preference(kPrefLockProtection, previous);
    EXPECT_EQ(torn, 0);
}

}  // namespace
}  // namespace ztest
