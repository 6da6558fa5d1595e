// DirectSound3D: immediate and deferred settings of buffers and listener, CommitDeferredSettings
// applying all of them together, range checks, and what the renderer is given.
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "fixture.h"

namespace dsound_test {
namespace {

// Opens the device on a renderer that records instead of playing, so the tests can compare what
// the interfaces report with what the renderer was given. Voices appear in the log in the order
// their buffers are created.
class Spatial : public DeviceTest {
protected:
    void SetUp() override {
        dsound::DeviceConfig config;
        config.renderer = make_recording_renderer(log);
        open(std::move(config));
    }
    // Holds the latest parameters of each voice and of the listener, and how many times they were
    // set.
    RendererLog log;
};

// Reads everything back before any setting is made, through the interfaces and from the log. The
// full 360 degree cones mean no direction is attenuated, and the max distance of 1e9 is in effect
// no limit.
TEST_F(Spatial, DefaultsAreTheDocumentedOnes) {
    IDirectSoundBuffer* buffer = create();
    IDirectSound3DBuffer* b3d = query3d(buffer);
    DS3DBUFFER p{};
    p.dwSize = sizeof p;
    ASSERT_EQ(b3d->GetAllParameters(&p), DS_OK);
    EXPECT_EQ(p.dwInsideConeAngle, 360u);
    EXPECT_EQ(p.dwOutsideConeAngle, 360u);
    EXPECT_EQ(p.vConeOrientation.z, 1.0f);
    EXPECT_EQ(p.lConeOutsideVolume, 0);
    EXPECT_EQ(p.flMinDistance, 1.0f);
    EXPECT_EQ(p.flMaxDistance, 1e9f);
    EXPECT_EQ(p.dwMode, DS3DMODE_NORMAL);
    EXPECT_TRUE(log.voices[0].params.spatial);
    EXPECT_FALSE(log.voices[0].params.mute_at_max);

    IDirectSound3DListener* l = listener();
    DS3DLISTENER lp{};
    lp.dwSize = sizeof lp;
    ASSERT_EQ(l->GetAllParameters(&lp), DS_OK);
    EXPECT_EQ(lp.vOrientFront.z, 1.0f);
    EXPECT_EQ(lp.vOrientTop.y, 1.0f);
    EXPECT_EQ(lp.flDistanceFactor, 1.0f);
    EXPECT_EQ(lp.flRolloffFactor, 1.0f);
    EXPECT_EQ(lp.flDopplerFactor, 1.0f);
    // The renderer must know the listener's defaults although no setting call was made.
    EXPECT_EQ(log.listener.params.vOrientTop.y, 1.0f);
    l->Release();
    b3d->Release();
    buffer->Release();
}

// Puts off two values on one buffer, one on another and one on the listener, then commits once
// through the listener. Before the commit nothing may change, for the caller or for the renderer;
// after it all four are in force.
TEST_F(Spatial, DeferredSettingsWaitForTheCommitAndApplyTogether) {
    IDirectSoundBuffer* a = create();
    IDirectSoundBuffer* b = create();
    IDirectSound3DBuffer* a3d = query3d(a);
    IDirectSound3DBuffer* b3d = query3d(b);
    IDirectSound3DListener* l = listener();
    // Parameters may already have been sent while the buffers were being created, so the counts
    // are compared with their values here and not with zero.
    const int a_sets = log.voices[0].set_params;
    const int listener_sets = log.set_listener;

    ASSERT_EQ(a3d->SetMinDistance(5, DS3D_DEFERRED), DS_OK);
    ASSERT_EQ(a3d->SetConeAngles(90, 180, DS3D_DEFERRED), DS_OK);
    ASSERT_EQ(b3d->SetMaxDistance(50, DS3D_DEFERRED), DS_OK);
    ASSERT_EQ(l->SetRolloffFactor(2, DS3D_DEFERRED), DS_OK);

    // Until the commit, Get and the renderer both see the applied values.
    D3DVALUE min = 0;
    ASSERT_EQ(a3d->GetMinDistance(&min), DS_OK);
    EXPECT_EQ(min, 1.0f);
    D3DVALUE rolloff = 0;
    ASSERT_EQ(l->GetRolloffFactor(&rolloff), DS_OK);
    EXPECT_EQ(rolloff, 1.0f);
    EXPECT_EQ(log.voices[0].set_params, a_sets);
    EXPECT_EQ(log.set_listener, listener_sets);

    ASSERT_EQ(l->CommitDeferredSettings(), DS_OK);
    ASSERT_EQ(a3d->GetMinDistance(&min), DS_OK);
    EXPECT_EQ(min, 5.0f);
    DWORD inside = 0;
    DWORD outside = 0;
    ASSERT_EQ(a3d->GetConeAngles(&inside, &outside), DS_OK);
    EXPECT_EQ(inside, 90u);
    EXPECT_EQ(outside, 180u);
    D3DVALUE max = 0;
    ASSERT_EQ(b3d->GetMaxDistance(&max), DS_OK);
    EXPECT_EQ(max, 50.0f);
    ASSERT_EQ(l->GetRolloffFactor(&rolloff), DS_OK);
    EXPECT_EQ(rolloff, 2.0f);
    EXPECT_EQ(log.voices[0].set_params, a_sets + 1) << "one update for all of a buffer's values";
    EXPECT_EQ(log.voices[0].params.params3d.flMinDistance, 5.0f);
    EXPECT_EQ(log.voices[0].params.params3d.dwInsideConeAngle, 90u);
    // The second buffer is updated by the same commit although that was called on the listener.
    EXPECT_EQ(log.voices[1].params.params3d.flMaxDistance, 50.0f);
    EXPECT_EQ(log.set_listener, listener_sets + 1);
    EXPECT_EQ(log.listener.params.flRolloffFactor, 2.0f);

    // A second commit has nothing left to apply.
    ASSERT_EQ(l->CommitDeferredSettings(), DS_OK);
    // The counts stay one above their start: a commit with nothing waiting must not send the same
    // values again.
    EXPECT_EQ(log.voices[0].set_params, a_sets + 1);
    EXPECT_EQ(log.set_listener, listener_sets + 1);
    l->Release();
    a3d->Release();
    b3d->Release();
    a->Release();
    b->Release();
}

// An immediate setting applies at once and also drops the waiting value of the same parameter. If
// it did not, the commit would put position (1, 1, 1) back over (7, 8, 9), and the listener's
// velocity would fall from 2 to 1.
TEST_F(Spatial, ImmediateSettingOverwritesADeferredOneOfTheSameParameter) {
    IDirectSoundBuffer* buffer = create();
    IDirectSound3DBuffer* b3d = query3d(buffer);
    IDirectSound3DListener* l = listener();
    ASSERT_EQ(l->SetVelocity(1, 0, 0, DS3D_DEFERRED), DS_OK);
    ASSERT_EQ(l->SetVelocity(2, 0, 0, DS3D_IMMEDIATE), DS_OK);
    ASSERT_EQ(b3d->SetPosition(1, 1, 1, DS3D_DEFERRED), DS_OK);
    // Dropping works per parameter: this velocity keeps waiting although the position set next is
    // immediate.
    ASSERT_EQ(b3d->SetVelocity(3, 0, 0, DS3D_DEFERRED), DS_OK);
    ASSERT_EQ(b3d->SetPosition(7, 8, 9, DS3D_IMMEDIATE), DS_OK);
    // The immediate value is with the renderer before any commit.
    EXPECT_EQ(log.voices[0].params.params3d.vPosition.z, 9.0f);
    ASSERT_EQ(l->CommitDeferredSettings(), DS_OK);
    D3DVECTOR v{};
    ASSERT_EQ(l->GetVelocity(&v), DS_OK);
    EXPECT_EQ(v.x, 2.0f);
    ASSERT_EQ(b3d->GetPosition(&v), DS_OK);
    EXPECT_EQ(v.z, 9.0f);
    ASSERT_EQ(b3d->GetVelocity(&v), DS_OK);
    EXPECT_EQ(v.x, 3.0f) << "other deferred parameters still apply";
    l->Release();
    b3d->Release();
    buffer->Release();
}

// The whole block is checked before any of it is stored. One bad field must keep the good position
// and min distance out as well, or a caller told of a failure would be left with half its
// settings.
TEST_F(Spatial, SetAllParametersIsAllOrNothing) {
    IDirectSoundBuffer* buffer = create();
    IDirectSound3DBuffer* b3d = query3d(buffer);
    DS3DBUFFER p{};
    p.dwSize = sizeof p;
    // Starting from the current values keeps the untouched fields valid, so the mode alone can be
    // the reason for the refusal.
    ASSERT_EQ(b3d->GetAllParameters(&p), DS_OK);
    p.vPosition = {1, 2, 3};
    p.flMinDistance = 4;
    p.dwMode = 7;  // invalid
    EXPECT_EQ(b3d->SetAllParameters(&p, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
    DS3DBUFFER read{};
    read.dwSize = sizeof read;
    ASSERT_EQ(b3d->GetAllParameters(&read), DS_OK);
    EXPECT_EQ(read.vPosition.x, 0.0f);
    EXPECT_EQ(read.flMinDistance, 1.0f);
    // The same block with a valid mode is accepted, but being deferred it shows only after the
    // commit.
    p.dwMode = DS3DMODE_HEADRELATIVE;
    ASSERT_EQ(b3d->SetAllParameters(&p, DS3D_DEFERRED), DS_OK);
    ASSERT_EQ(b3d->GetAllParameters(&read), DS_OK);
    EXPECT_EQ(read.dwMode, DS3DMODE_NORMAL);
    IDirectSound3DListener* l = listener();
    ASSERT_EQ(l->CommitDeferredSettings(), DS_OK);
    ASSERT_EQ(b3d->GetAllParameters(&read), DS_OK);
    EXPECT_EQ(read.dwMode, DS3DMODE_HEADRELATIVE);
    EXPECT_EQ(read.vPosition.y, 2.0f);
    EXPECT_EQ(read.flMinDistance, 4.0f);
    EXPECT_EQ(log.voices[0].params.params3d.dwMode, DS3DMODE_HEADRELATIVE);
    // A dwSize that does not match the structure is refused when setting and when getting, and so
    // is a null pointer.
    p.dwSize = 12;
    EXPECT_EQ(b3d->SetAllParameters(&p, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
    EXPECT_EQ(b3d->SetAllParameters(nullptr, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
    read.dwSize = 0;
    EXPECT_EQ(b3d->GetAllParameters(&read), DSERR_INVALIDPARAM);
    l->Release();
    b3d->Release();
    buffer->Release();
}

// One call on the buffer's or the listener's interface with the result it must give; the name
// becomes part of the test's name.
struct RangeCase {
    std::string name;
    std::function<HRESULT(IDirectSound3DBuffer*, IDirectSound3DListener*)> call;
    HRESULT expected;
};

// GoogleTest finds this through argument-dependent lookup and prints the name in failure messages
// in place of the object's raw bytes.
void PrintTo(const RangeCase& c, std::ostream* os) {
    *os << c.name;
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one Spatial already has.
class Ranges : public Spatial, public ::testing::WithParamInterface<RangeCase> {};

// Takes a snapshot of both interfaces, makes the call, and for a refused call requires the two
// snapshots taken afterwards to be identical. For accepted calls only the result is checked.
TEST_P(Ranges, GiveTheDocumentedResultAndLeaveValuesAlone) {
    IDirectSoundBuffer* buffer = create();
    IDirectSound3DBuffer* b3d = query3d(buffer);
    IDirectSound3DListener* l = listener();
    DS3DBUFFER before{};
    before.dwSize = sizeof before;
    ASSERT_EQ(b3d->GetAllParameters(&before), DS_OK);
    DS3DLISTENER lbefore{};
    lbefore.dwSize = sizeof lbefore;
    ASSERT_EQ(l->GetAllParameters(&lbefore), DS_OK);

    EXPECT_EQ(GetParam().call(b3d, l), GetParam().expected);
    if (GetParam().expected != DS_OK) {
        // Some refused calls are deferred ones. Their values would not show until a commit, so
        // committing first brings out any that were stored in spite of the error.
        ASSERT_EQ(l->CommitDeferredSettings(), DS_OK);
        DS3DBUFFER after{};
        after.dwSize = sizeof after;
        ASSERT_EQ(b3d->GetAllParameters(&after), DS_OK);
        // Comparing the whole structure also catches a change to a parameter the call was not
        // about.
        EXPECT_EQ(std::memcmp(&before, &after, sizeof after), 0);
        DS3DLISTENER lafter{};
        lafter.dwSize = sizeof lafter;
        ASSERT_EQ(l->GetAllParameters(&lafter), DS_OK);
        EXPECT_EQ(std::memcmp(&lbefore, &lafter, sizeof lafter), 0);
    }
    l->Release();
    b3d->Release();
    buffer->Release();
}

// NaN needs cases of its own because every ordered comparison with it is false: a check written as
// value < 0 would let it through.
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
using B = IDirectSound3DBuffer*;
using L = IDirectSound3DListener*;

// Most limits are tried on the edge and just past it: cone angles at 360 and 361, rolloff at 10
// and 10.5. The last argument is 0 for immediate and 1 for deferred, and other values are refused.
// A min distance of 0 is accepted but a distance factor of 0 is not. Orientations need two
// directions that are neither zero nor parallel, so (0, 0, 1) with (0, 0, 2) fails, while a front
// of (1, 0, 1), about 1.41 long, passes without being of unit length.
const RangeCase kRangeCases[] = {
    {"cone_360", [](B b, L) { return b->SetConeAngles(360, 360, 0); }, DS_OK},
    {"cone_inside_above_outside", [](B b, L) { return b->SetConeAngles(200, 100, 0); }, DS_OK},
    {"cone_361", [](B b, L) { return b->SetConeAngles(0, 361, 0); }, DSERR_INVALIDPARAM},
    {"cone_inside_361", [](B b, L) { return b->SetConeAngles(361, 361, 1); }, DSERR_INVALIDPARAM},
    {"outside_volume_min", [](B b, L) { return b->SetConeOutsideVolume(-10000, 0); }, DS_OK},
    {"outside_volume_positive", [](B b, L) { return b->SetConeOutsideVolume(1, 1); },
     DSERR_INVALIDPARAM},
    {"min_distance_zero", [](B b, L) { return b->SetMinDistance(0, 0); }, DS_OK},
    {"min_distance_negative", [](B b, L) { return b->SetMinDistance(-1, 1); }, DSERR_INVALIDPARAM},
    {"max_distance_nan", [](B b, L) { return b->SetMaxDistance(kNan, 0); }, DSERR_INVALIDPARAM},
    {"position_infinite", [](B b, L) { return b->SetPosition(kInf, 0, 0, 0); }, DSERR_INVALIDPARAM},
    {"velocity_nan", [](B b, L) { return b->SetVelocity(0, kNan, 0, 1); }, DSERR_INVALIDPARAM},
    {"cone_orientation_nan", [](B b, L) { return b->SetConeOrientation(0, 0, kNan, 0); },
     DSERR_INVALIDPARAM},
    {"mode_disable", [](B b, L) { return b->SetMode(DS3DMODE_DISABLE, 0); }, DS_OK},
    {"mode_3", [](B b, L) { return b->SetMode(3, 0); }, DSERR_INVALIDPARAM},
    {"apply_2", [](B b, L) { return b->SetPosition(1, 1, 1, 2); }, DSERR_INVALIDPARAM},
    {"rolloff_10", [](B, L l) { return l->SetRolloffFactor(10, 0); }, DS_OK},
    {"rolloff_above_10", [](B, L l) { return l->SetRolloffFactor(10.5f, 0); }, DSERR_INVALIDPARAM},
    {"rolloff_negative", [](B, L l) { return l->SetRolloffFactor(-0.1f, 1); }, DSERR_INVALIDPARAM},
    {"doppler_0", [](B, L l) { return l->SetDopplerFactor(0, 0); }, DS_OK},
    {"doppler_above_10", [](B, L l) { return l->SetDopplerFactor(11, 0); }, DSERR_INVALIDPARAM},
    {"distance_factor_zero", [](B, L l) { return l->SetDistanceFactor(0, 0); }, DSERR_INVALIDPARAM},
    {"distance_factor_small", [](B, L l) { return l->SetDistanceFactor(0.01f, 0); }, DS_OK},
    {"orientation_parallel", [](B, L l) { return l->SetOrientation(0, 0, 1, 0, 0, 2, 0); },
     DSERR_INVALIDPARAM},
    {"orientation_zero_front", [](B, L l) { return l->SetOrientation(0, 0, 0, 0, 1, 0, 1); },
     DSERR_INVALIDPARAM},
    {"orientation_not_square", [](B, L l) { return l->SetOrientation(1, 0, 1, 0, 1, 0, 0); },
     DS_OK},
    {"listener_position_nan", [](B, L l) { return l->SetPosition(kNan, 0, 0, 0); },
     DSERR_INVALIDPARAM},
    {"listener_apply_7", [](B, L l) { return l->SetVelocity(0, 0, 0, 7); }, DSERR_INVALIDPARAM},
    {"get_null", [](B b, L) { return b->GetMinDistance(nullptr); }, DSERR_INVALIDPARAM},
    {"get_orientation_null", [](B, L l) { return l->GetOrientation(nullptr, nullptr); },
     DSERR_INVALIDPARAM},
};

// The names must be unique and hold only letters, digits and underscores to be valid in a test's
// name.
INSTANTIATE_TEST_SUITE_P(Table, Ranges, ::testing::ValuesIn(kRangeCases),
                         [](const auto& info) { return info.param.name; });

// Immediate listener settings must arrive without a commit. Each check reads a component whose new
// value differs from the default, so a setting that got lost cannot pass.
TEST_F(Spatial, ListenerSettingsReachTheRenderer) {
    IDirectSound3DListener* l = listener();
    ASSERT_EQ(l->SetPosition(1, 2, 3, DS3D_IMMEDIATE), DS_OK);
    ASSERT_EQ(l->SetOrientation(1, 0, 0, 0, 0, 1, DS3D_IMMEDIATE), DS_OK);
    ASSERT_EQ(l->SetDopplerFactor(3, DS3D_IMMEDIATE), DS_OK);
    EXPECT_EQ(log.listener.params.vPosition.y, 2.0f);
    EXPECT_EQ(log.listener.params.vOrientFront.x, 1.0f);
    EXPECT_EQ(log.listener.params.vOrientTop.z, 1.0f);
    EXPECT_EQ(log.listener.params.flDopplerFactor, 3.0f);
    D3DVECTOR front{};
    D3DVECTOR top{};
    ASSERT_EQ(l->GetOrientation(&front, &top), DS_OK);
    EXPECT_EQ(front.x, 1.0f);
    EXPECT_EQ(top.z, 1.0f);
    l->Release();
}

// The choice is made by the flags the buffer is created with, and the renderer has it from the
// start; a buffer from a plain create() has it off, as the defaults test shows.
TEST_F(Spatial, MuteAtMaxDistanceFlagReachesTheRenderer) {
    IDirectSoundBuffer* buffer = create(Desc(0x380B8, 32768));
    EXPECT_TRUE(log.voices[0].params.mute_at_max);
    buffer->Release();
}

// Follows the COM rules between the interfaces of one object: the 3D buffer leads back to its own
// sound buffer, and the listener to the primary. Every successful QueryInterface adds a reference,
// so each pointer gained here is released once.
TEST_F(Spatial, ListenerAndBufferInterfacesLeadBackToTheirBuffers) {
    IDirectSoundBuffer* buffer = create();
    IDirectSound3DBuffer* b3d = query3d(buffer);
    void* back = nullptr;
    ASSERT_EQ(b3d->QueryInterface(IID_IDirectSoundBuffer, &back), DS_OK);
    EXPECT_EQ(back, buffer);
    static_cast<IDirectSoundBuffer*>(back)->Release();
    IDirectSound3DListener* l = listener();
    ASSERT_EQ(l->QueryInterface(IID_IDirectSoundBuffer, &back), DS_OK);
    EXPECT_EQ(back, primary);
    static_cast<IDirectSoundBuffer*>(back)->Release();
    void* unknown = nullptr;
    // COM tells whether two interfaces belong to the same object by comparing their IUnknown
    // pointers, so this one must be the same address whichever interface is asked.
    ASSERT_EQ(b3d->QueryInterface(IID_IUnknown, &unknown), DS_OK);
    EXPECT_EQ(unknown, buffer) << "one identity for all interfaces of an object";
    static_cast<IUnknown*>(unknown)->Release();
    l->Release();
    b3d->Release();
    buffer->Release();
}

}  // namespace
}  // namespace dsound_test
