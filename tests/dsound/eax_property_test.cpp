// The EAX 1.0 and 2.0 property sets of a 3D buffer's IKsPropertySet, through the COM interfaces
// on the recording renderer: support, sizes, defaults, presets, deferral and clamping.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "dsound/eax/eax_presets.h"
#include "tests/dsound/fixture.h"

namespace dsound_test {
namespace {

using dsound::Eax1Listener;
using dsound::Eax2Buffer;
using dsound::Eax2Listener;

// Short names for the six property sets, numbered by EAX version, with one listener set and one
// buffer set for each.
const GUID kListener1 = dsound::DSPROPSETID_EAX_ReverbProperties;
const GUID kBuffer1 = dsound::DSPROPSETID_EAXBUFFER_ReverbProperties;
const GUID kListener2 = dsound::DSPROPSETID_EAX20_ListenerProperties;
const GUID kBuffer2 = dsound::DSPROPSETID_EAX20_BufferProperties;
const GUID kListener3 = dsound::DSPROPSETID_EAX30_ListenerProperties;
const GUID kBuffer3 = dsound::DSPROPSETID_EAX30_BufferProperties;
// Combined with a property id by OR, this makes a Set wait for a commit. The EAX 2.0 and 3.0 sets
// take it, the EAX 1.0 ids do not.
constexpr ULONG kDeferred = dsound::kEaxDeferred;

// Opens a device on the recording renderer with one 3D buffer and that buffer's property set.
// Tests can then compare two ends of a setting: what Get reads back, and what reached the
// renderer, as kept in log.
class EaxProperties : public DeviceTest {
protected:
    void SetUp() override {
        dsound::DeviceConfig config;
        config.renderer = make_recording_renderer(log);
        open(std::move(config));
        buffer = create();
        props = query_props(buffer);
    }
    // GoogleTest calls this even when SetUp stopped at a fatal failure, so either pointer may
    // still be null.
    void TearDown() override {
        if (props) props->Release();
        if (buffer) buffer->Release();
    }

    // Hands the caller a reference that it must release. The check is not fatal, so after a failed
    // query the result may be null.
    static IKsPropertySet* query_props(IUnknown* object) {
        void* out = nullptr;
        EXPECT_EQ(object->QueryInterface(IID_IKsPropertySet, &out), DS_OK);
        return static_cast<IKsPropertySet*>(out);
    }

    // Sends sizeof value bytes, so T decides the payload size. Callers name it, as in set<LONG> or
    // set<float>, because a bare literal such as 0.1 would be deduced as an 8-byte double. A null
    // on means the fixture's own buffer.
    template <class T>
    HRESULT set(const GUID& s, ULONG id, T value, IKsPropertySet* on = nullptr) {
        return (on ? on : props)->Set(s, id, nullptr, 0, &value, sizeof value);
    }

    // Reads one property as T and checks that the size reported is that of T, which catches a type
    // too large for the property. The checks are not fatal, so a failed Get is recorded and a
    // value is still returned.
    template <class T>
    T get(const GUID& s, ULONG id, IKsPropertySet* on = nullptr) {
        T value{};
        ULONG returned = 0;
        EXPECT_EQ((on ? on : props)->Get(s, id, nullptr, 0, &value, sizeof value, &returned),
                  DS_OK);
        EXPECT_EQ(returned, sizeof value);
        return value;
    }

    RendererLog log;
    IDirectSoundBuffer* buffer = nullptr;
    IKsPropertySet* props = nullptr;
};

// The shape of one property set, so that a single loop can test the six of them. In EAX 1.0 id 0
// is the whole record; from EAX 2.0 on, id 0 is NONE, without a payload, and the whole record
// moves to id 1.
struct SetIds {
    const char* name;
    GUID set;
    ULONG last_id;       // ids 0..last_id exist
    uint32_t all_bytes;  // the payload of id all_id
    ULONG all_id;
    bool zero_commits_only;  // EAX 2.0's NONE
};

// The record sizes follow from the ids. In listener2, ids 2 to 15 are 14 fields of 4 bytes, making
// 56. In listener3, 22 fields of 4 bytes and two pans of 12 make 112. In buffer3 the groups at ids
// 2 to 4 repeat single fields, so just ids 5 to 22 count: 18 times 4 is 72.
const SetIds kSets[] = {
    {"listener1", kListener1, 4, 16, 0, false},  {"buffer1", kBuffer1, 1, 4, 0, false},
    {"listener2", kListener2, 15, 56, 1, true},  {"buffer2", kBuffer2, 14, 52, 1, true},
    {"listener3", kListener3, 25, 112, 1, true}, {"buffer3", kBuffer3, 22, 72, 1, true},
};

// EAX 3.0's ids that are not 4 bytes: the pans and the grouped buffer settings.
uint32_t eax3_bytes(const GUID& set, ULONG id) {
    // A pan is a vector of three floats, hence 12 bytes.
    if (set == kListener3 && (id == 13 || id == 16)) return 12;
    if (set == kBuffer3 && (id == 2 || id == 4)) return 8;
    // One level and three ratios, 4 bytes apiece, as in the Occlusion struct sent at the end of
    // the last test.
    if (set == kBuffer3 && id == 3) return 16;
    return 4;
}

// The Set calls here are meant to fail, for a short payload, a null pointer or an unknown id, so
// the loop can go through the sets without one id's test disturbing the next.
TEST_F(EaxProperties, EveryIdIsSupportedForGetAndSetAndReportsItsSize) {
    for (const SetIds& s : kSets) {
        SCOPED_TRACE(s.name);
        for (ULONG id = 0; id <= s.last_id; ++id) {
            SCOPED_TRACE(id);
            ULONG support = 0;
            EXPECT_EQ(props->QuerySupport(s.set, id, &support), DS_OK);
            EXPECT_EQ(support, dsound::KSPROPERTY_SUPPORT_GET | dsound::KSPROPERTY_SUPPORT_SET);
            const bool two = s.zero_commits_only;
            if (two) {
                // The deferred bit names the same property.
                support = 0;
                EXPECT_EQ(props->QuerySupport(s.set, id | kDeferred, &support), DS_OK);
                EXPECT_EQ(support, 3u);
            }
            // The whole record is tested first, then NONE, and the rest is left to eax3_bytes,
            // which answers 4 for the EAX 1.0 and 2.0 sets. For listener3 this gives 0 for id 0,
            // 112 for id 1, 12 for id 13 and 4 for id 14.
            const uint32_t bytes =
                id == s.all_id ? s.all_bytes : (two && id == 0 ? 0 : eax3_bytes(s.set, id));
            uint8_t data[128] = {};
            // Starting from 99 proves that Get writes the count itself, even when the right answer
            // is 0.
            ULONG returned = 99;
            EXPECT_EQ(props->Get(s.set, id, nullptr, 0, data, sizeof data, &returned), DS_OK);
            EXPECT_EQ(returned, bytes);
            // NONE has no payload to cut short, and with bytes at 0 the unsigned bytes - 1 would
            // wrap to a huge size.
            if (bytes > 0) {
                returned = 99;
                EXPECT_EQ(props->Get(s.set, id, nullptr, 0, data, bytes - 1, &returned),
                          DSERR_INVALIDPARAM);
                EXPECT_EQ(returned, 0u);
                EXPECT_EQ(props->Set(s.set, id, nullptr, 0, data, bytes - 1), DSERR_INVALIDPARAM);
                EXPECT_EQ(props->Set(s.set, id, nullptr, 0, nullptr, bytes), DSERR_INVALIDPARAM);
            }
        }
        // A nonzero start shows that an unsupported id clears the answer and does not just leave
        // it alone.
        ULONG support = 7;
        EXPECT_EQ(props->QuerySupport(s.set, s.last_id + 1, &support), E_PROP_ID_UNSUPPORTED);
        EXPECT_EQ(support, 0u);
        // The buffer is larger than the largest record (112 bytes), so the refusal must come from
        // the id and not from the size.
        uint8_t data[128] = {};
        EXPECT_EQ(props->Set(s.set, s.last_id + 1, nullptr, 0, data, sizeof data),
                  E_PROP_ID_UNSUPPORTED);
    }
    // EAX 1.0 has no deferral: its ids with the top bit are no ids.
    ULONG support = 0;
    EXPECT_EQ(props->QuerySupport(kListener1, 1 | kDeferred, &support), E_PROP_ID_UNSUPPORTED);
    // A set that is none of the six is refused as well, even with an id that exists in each of
    // them.
    const GUID other = {0xA94047C0, 0x1CEF, 0x11D3, {0xBD, 0xB8, 0, 0xC0, 0xF0, 0x2D, 0xDF, 0x87}};
    EXPECT_EQ(props->QuerySupport(other, 1, &support), E_PROP_ID_UNSUPPORTED);
}

// The interface itself can be queried on both kinds of buffer; it is the EAX sets behind it that
// are refused.
TEST_F(EaxProperties, TwoDimensionalBuffersAndThePrimaryCarryNoSet) {
    // Asking for volume control alone leaves out DSBCAPS_CTRL3D, which makes this a 2D buffer.
    IDirectSoundBuffer* flat = create(Desc(DSBCAPS_CTRLVOLUME));
    IKsPropertySet* flat_props = query_props(flat);
    IKsPropertySet* primary_props = query_props(primary);
    for (IKsPropertySet* p : {flat_props, primary_props}) {
        // Id 1 exists in each of the sets, so a refusal here is due to the buffer and not to the
        // id.
        for (const SetIds& s : kSets) {
            ULONG support = 7;
            EXPECT_EQ(p->QuerySupport(s.set, 1, &support), E_PROP_ID_UNSUPPORTED) << s.name;
            EXPECT_EQ(support, 0u);
            uint8_t data[128] = {};
            EXPECT_EQ(p->Set(s.set, 1, nullptr, 0, data, sizeof data), E_PROP_ID_UNSUPPORTED);
        }
    }
    primary_props->Release();
    flat_props->Release();
    flat->Release();
    EXPECT_EQ(log.set_environment, 0);  // nothing asked for an environment
}

TEST_F(EaxProperties, DefaultsAreTheGenericRoomAndAnUnfilteredBuffer) {
    const auto l = get<Eax2Listener>(kListener2, dsound::DSPROPERTY_EAXLISTENER_ALLPARAMETERS);
    EXPECT_EQ(l.room, -1000);
    EXPECT_EQ(l.room_hf, -100);
    EXPECT_FLOAT_EQ(l.decay_time, 1.49f);
    EXPECT_EQ(l.reflections, -2602);
    EXPECT_EQ(l.reverb, 200);
    EXPECT_EQ(l.environment, 0u);
    EXPECT_FLOAT_EQ(l.environment_size, 7.5f);
    // All six scaling flags of EAX 2.0 are on by default, so a change of size alone also moves the
    // fields that they cover.
    EXPECT_EQ(l.flags, 0x3fu);
    const auto b = get<Eax2Buffer>(kBuffer2, dsound::DSPROPERTY_EAXBUFFER_ALLPARAMETERS);
    EXPECT_EQ(b.direct, 0);
    EXPECT_EQ(b.occlusion, 0);
    EXPECT_FLOAT_EQ(b.occlusion_lf_ratio, 0.25f);
    EXPECT_FLOAT_EQ(b.occlusion_room_ratio, 1.5f);
    EXPECT_EQ(b.flags, 7u);
    // A mix of -1 is EAX 1.0's way to leave the reverb level automatic. It fits the flags just
    // read, where the ROOMAUTO bit is set.
    EXPECT_FLOAT_EQ(get<float>(kBuffer1, dsound::DSPROPERTY_EAXBUFFER_REVERBMIX), -1.0f);
    const auto e1 = get<Eax1Listener>(kListener1, dsound::DSPROPERTY_EAX_ALL);
    EXPECT_EQ(e1.environment, 0u);
    // This is not worked out from the EAX 2.0 reverb of 200: on the scale used for volume further
    // down, 0.5 would be about -602. A change to the defaults has to keep both views as they are.
    EXPECT_FLOAT_EQ(e1.volume, 0.5f);
    EXPECT_EQ(log.set_environment, 0);  // reading sets nothing up
}

TEST_F(EaxProperties, TheListenerIsOneForTheDeviceReachedThroughAny3DBuffer) {
    IDirectSoundBuffer* other = create();
    IKsPropertySet* other_props = query_props(other);
    // Setting the environment loads its whole preset, so the fields checked below change although
    // just the number was sent, and it was sent through the first buffer.
    ASSERT_EQ(set<DWORD>(kListener2, dsound::DSPROPERTY_EAXLISTENER_ENVIRONMENT, 10), DS_OK);
    const auto l =
        get<Eax2Listener>(kListener2, dsound::DSPROPERTY_EAXLISTENER_ALLPARAMETERS, other_props);
    EXPECT_EQ(l.environment, 10u);
    EXPECT_FLOAT_EQ(l.decay_time, 10.05f);
    EXPECT_FLOAT_EQ(l.environment_size, 50.3f);
    EXPECT_FLOAT_EQ(l.decay_hf_ratio, 0.23f);
    EXPECT_EQ(l.reverb, 198);
    // What reached the renderer is the hangar, whole.
    const Eax2Listener sent = dsound::to_eax2(log.environment);
    // Comparing raw bytes works because the record is fourteen 4-byte fields with no padding. It
    // also covers the fields that are not checked by name above.
    EXPECT_EQ(std::memcmp(&sent, &l, sizeof l), 0);
    // A buffer's own properties stay its own.
    ASSERT_EQ(set<LONG>(kBuffer2, dsound::DSPROPERTY_EAXBUFFER_OCCLUSION, -2000), DS_OK);
    EXPECT_EQ(get<LONG>(kBuffer2, dsound::DSPROPERTY_EAXBUFFER_OCCLUSION, other_props), 0);
    // Voices are numbered in the order of creation: 0 is the fixture's buffer, 1 is the one made
    // in this test.
    EXPECT_EQ(log.voices[0].params.eax.occlusion, -2000);
    EXPECT_EQ(log.voices[1].params.eax.occlusion, 0);
    other_props->Release();
    other->Release();
}

// Going from the preset's 50.3 to 25.15 is a factor of 0.5. Times and delays are multiplied by it,
// so a decay of 10.05 becomes 5.025, while levels rise by 2000 * log10(2), about 602 hundredths of
// a decibel.
TEST_F(EaxProperties, SizeAloneRescalesWhatTheFlagsSay) {
    ASSERT_EQ(set<DWORD>(kListener2, dsound::DSPROPERTY_EAXLISTENER_ENVIRONMENT, 10), DS_OK);
    ASSERT_EQ(set<float>(kListener2, dsound::DSPROPERTY_EAXLISTENER_ENVIRONMENTSIZE, 25.15f),
              DS_OK);
    auto l = get<Eax2Listener>(kListener2, dsound::DSPROPERTY_EAXLISTENER_ALLPARAMETERS);
    EXPECT_NEAR(l.decay_time, 5.025f, 1e-4);
    EXPECT_EQ(l.reflections, -602 + 602);  // half the size: 6.02 dB more
    EXPECT_EQ(l.reverb, 198 + 602);
    EXPECT_NEAR(l.reflections_delay, 0.01f, 1e-6);
    EXPECT_NEAR(l.reverb_delay, 0.015f, 1e-6);
    // The size no longer matches the preset, yet the environment number stays.
    EXPECT_EQ(l.environment, 10u);
    // With no flags only the size moves.
    ASSERT_EQ(set<DWORD>(kListener2, dsound::DSPROPERTY_EAXLISTENER_FLAGS, 0), DS_OK);
    // Taken before the size changes again. If the flags were still on, going from 25.15 to 100
    // would stretch the decay to about 19.98, which is inside the limit of 20, so clamping could
    // not hide a wrong rescale.
    const Eax2Listener before = l;
    ASSERT_EQ(set<float>(kListener2, dsound::DSPROPERTY_EAXLISTENER_ENVIRONMENTSIZE, 100.0f),
              DS_OK);
    l = get<Eax2Listener>(kListener2, dsound::DSPROPERTY_EAXLISTENER_ALLPARAMETERS);
    EXPECT_FLOAT_EQ(l.environment_size, 100.0f);
    EXPECT_FLOAT_EQ(l.decay_time, before.decay_time);
    EXPECT_EQ(l.reverb, before.reverb);
    EXPECT_EQ(l.reflections, before.reflections);
}

// Queues a listener setting, a buffer setting and a DS3D position, checks that none has reached
// the renderer, commits in one of three ways and checks that they all arrive.
TEST_F(EaxProperties, DeferredSettingsWaitForACommitOfAnyKind) {
    IDirectSound3DBuffer* b3d = query3d(buffer);
    IDirectSound3DListener* l = listener();
    const ULONG env = dsound::DSPROPERTY_EAXLISTENER_ENVIRONMENT;
    const ULONG occlusion = dsound::DSPROPERTY_EAXBUFFER_OCCLUSION;
    struct Commit {
        const char* how;
        std::function<void()> run;
    };
    // The lambdas return void because a fatal assertion needs that, and such a failure leaves just
    // the lambda, not the test. The first entry sets an unrelated buffer property, which shows
    // that an immediate setting also commits what is pending on the listener.
    const Commit commits[] = {
        {"an immediate EAX setting",
         [&] { ASSERT_EQ(set<LONG>(kBuffer2, dsound::DSPROPERTY_EAXBUFFER_DIRECT, -100), DS_OK); }},
        {"NONE sent immediately",
         [&] {
             ASSERT_EQ(props->Set(kListener2, dsound::DSPROPERTY_EAXLISTENER_NONE, nullptr, 0,
                                  nullptr, 0),
                       DS_OK);
         }},
        {"CommitDeferredSettings", [&] { ASSERT_EQ(l->CommitDeferredSettings(), DS_OK); }},
    };
    // Each pass uses a new room: 2, 3, then 4, with occlusions of -200, -300 and -400. Without a
    // new value, what the pass before had committed would make the checks for "not yet applied"
    // fail.
    DWORD room = 2;
    for (const Commit& c : commits) {
        SCOPED_TRACE(c.how);
        ASSERT_EQ(set<DWORD>(kListener2, env | kDeferred, room), DS_OK);
        ASSERT_EQ(set<LONG>(kBuffer2, occlusion | kDeferred, -100 * LONG(room)), DS_OK);
        ASSERT_EQ(b3d->SetPosition(float(room), 0, 0, DS3D_DEFERRED), DS_OK);
        // The listener reads back what is pending, a buffer what is committed.
        EXPECT_EQ(get<DWORD>(kListener2, env), room);
        // Before the commit this still reads the value of the pass before, or the default 0 in the
        // first pass.
        EXPECT_NE(get<LONG>(kBuffer2, occlusion), -100 * LONG(room));
        EXPECT_NE(log.environment.environment, room);
        EXPECT_NE(log.voices[0].params.eax.occlusion, -100 * LONG(room));
        c.run();
        EXPECT_EQ(log.environment.environment, room);
        // The deferred environment carries its whole preset, not just its number, so the decay
        // time must change with it.
        EXPECT_FLOAT_EQ(log.environment.decay_time, dsound::eax_preset(room).listener.decay_time);
        EXPECT_EQ(get<LONG>(kBuffer2, occlusion), -100 * LONG(room));
        EXPECT_EQ(log.voices[0].params.eax.occlusion, -100 * LONG(room));
        // DS3D and EAX settings are committed together.
        EXPECT_FLOAT_EQ(log.voices[0].params.params3d.vPosition.x, float(room));
        ++room;
    }
    l->Release();
    b3d->Release();
}

// An out-of-range value is not an error: Set returns DS_OK, keeps the nearest allowed value and
// leaves a note in the reason of the recorded call. Recording has to be switched on first, or
// there would be no calls to inspect.
TEST_F(EaxProperties, OutOfRangeValuesAreClampedAndTraced) {
    device->record_calls(true);
    struct Case {
        const char* name;
        GUID set;
        ULONG id;
        // The properties in this table are 4 bytes wide, so integers and floats can both travel as
        // raw bits through set<uint32_t> and get<uint32_t>.
        uint32_t value;  // the bits sent
        uint32_t kept;   // the bits read back
        const char* trace;
    };
    // Copies the bits of the float. A cast would convert the value instead, turning 30.0f into the
    // integer 30.
    auto f = [](float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return bits;
    };
    auto i = [](int32_t v) { return static_cast<uint32_t>(v); };
    // Levels and floats are pulled to the nearer end of their range, while flags lose their
    // unknown bits, so 0x80000007 is kept as 7. NaN has no nearer end; it is kept as 0, the least
    // of its range.
    const Case cases[] = {
        {"room below silence", kListener2, dsound::DSPROPERTY_EAXLISTENER_ROOM, i(-12000),
         i(-10000), "Room -12000 outside -10000..0"},
        {"reserved listener flags", kListener2, dsound::DSPROPERTY_EAXLISTENER_FLAGS, 0xFFu, 0x3Fu,
         "Flags 0xFF has bits outside 0x3F"},
        {"decay too long", kListener2, dsound::DSPROPERTY_EAXLISTENER_DECAYTIME, f(30.0f), f(20.0f),
         "DecayTime 30 outside 0.1..20"},
        {"environment past the last", kListener2, dsound::DSPROPERTY_EAXLISTENER_ENVIRONMENT, 26,
         25, "Environment 26 outside 0..25"},
        {"direct too loud", kBuffer2, dsound::DSPROPERTY_EAXBUFFER_DIRECT, i(2000), i(1000),
         "Direct 2000 outside -10000..1000"},
        {"reserved buffer flags", kBuffer2, dsound::DSPROPERTY_EAXBUFFER_FLAGS, 0x80000007u, 7u,
         "Flags 0x80000007 has bits outside 0x7"},
        {"negative LF ratio", kBuffer2, dsound::DSPROPERTY_EAXBUFFER_OCCLUSIONLFRATIO, f(-0.5f),
         f(0.0f), "OcclusionLFRatio -0.5 outside 0..1"},
        {"not a number", kBuffer2, dsound::DSPROPERTY_EAXBUFFER_AIRABSORPTIONFACTOR, f(NAN),
         f(0.0f), "AirAbsorptionFactor nan outside 0..10"},
        {"mix above one", kBuffer1, dsound::DSPROPERTY_EAXBUFFER_REVERBMIX, f(2.0f), f(1.0f),
         "ReverbMix 2 outside 0..1"},
        {"EAX 1.0 damping", kListener1, dsound::DSPROPERTY_EAX_DAMPING, f(5.0f), f(2.0f),
         "Damping 5 outside 0..2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case so that the first recorded call is this case's Set and not one
        // left from the case before.
        device->clear_calls();
        ASSERT_EQ(set<uint32_t>(c.set, c.id, c.value), DS_OK);
        EXPECT_EQ(get<uint32_t>(c.set, c.id), c.kept);
        const auto calls = device->calls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.front().method, "Set");
        EXPECT_NE(calls.front().reason.find(c.trace), std::string::npos) << calls.front().reason;
    }
    // A value in range leaves no note; every field of a whole record is checked.
    device->clear_calls();
    // Starts from valid defaults and spoils two fields, so the note must name both of them:
    // clamping may not stop at the first bad field.
    Eax2Buffer all = dsound::to_eax2(dsound::kEaxBufferDefaults);
    all.room = -20000;
    all.obstruction = 5;
    ASSERT_EQ(set(kBuffer2, dsound::DSPROPERTY_EAXBUFFER_ALLPARAMETERS, all), DS_OK);
    ASSERT_EQ(set<LONG>(kBuffer2, dsound::DSPROPERTY_EAXBUFFER_DIRECT, -500), DS_OK);
    // Read before the Get below, so that the list holds just the two Sets.
    const auto calls = device->calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_NE(calls[0].reason.find("Room -20000"), std::string::npos) << calls[0].reason;
    EXPECT_NE(calls[0].reason.find("Obstruction 5 outside -10000..0"), std::string::npos);
    EXPECT_EQ(calls[1].reason, "");
    const auto kept = get<Eax2Buffer>(kBuffer2, dsound::DSPROPERTY_EAXBUFFER_ALLPARAMETERS);
    EXPECT_EQ(kept.room, -10000);
    EXPECT_EQ(kept.obstruction, 0);
    EXPECT_EQ(kept.direct, -500);
}

// Sends EAX 1.0 values and reads them back in both versions' terms. The factors become hundredths
// of a decibel: 2000 * log10(0.25) is about -1204.
TEST_F(EaxProperties, Eax1SettingsAreTheEax2RecordInOtherTerms) {
    const Eax1Listener all{3, 0.25f, 2.0f, 0.05f};  // bathroom, quieter, longer, dull
    ASSERT_EQ(set(kListener1, dsound::DSPROPERTY_EAX_ALL, all), DS_OK);
    const auto l = get<Eax2Listener>(kListener2, dsound::DSPROPERTY_EAXLISTENER_ALLPARAMETERS);
    EXPECT_EQ(l.environment, 3u);
    EXPECT_EQ(l.room_hf, -1200);  // from the preset
    EXPECT_FLOAT_EQ(l.decay_time, 2.0f);
    EXPECT_FLOAT_EQ(l.decay_hf_ratio, 0.1f);  // damping below EAX 2.0's least
    EXPECT_EQ(l.reverb, -1204);               // 0.25: -12.04 dB
    const auto back = get<Eax1Listener>(kListener1, dsound::DSPROPERTY_EAX_ALL);
    // The bytes come back exactly as sent, even the damping of 0.05 that the EAX 2.0 record holds
    // as 0.1. The EAX 1.0 values therefore cannot be worked out again from the clamped record.
    EXPECT_EQ(std::memcmp(&back, &all, sizeof all), 0);
    EXPECT_EQ(log.environment.reverb, -1204);  // applied at once

    // A mix of 0.1 is 2000 * log10(0.1) = -2000. Giving an explicit level also clears ROOMAUTO, so
    // that the level is no longer adjusted automatically.
    ASSERT_EQ(set<float>(kBuffer1, dsound::DSPROPERTY_EAXBUFFER_REVERBMIX, 0.1f), DS_OK);
    auto b = get<Eax2Buffer>(kBuffer2, dsound::DSPROPERTY_EAXBUFFER_ALLPARAMETERS);
    EXPECT_EQ(b.room, -2000);
    EXPECT_EQ(b.flags & dsound::EAXBUFFERFLAGS_ROOMAUTO, 0u);
    // The -1 is a special value outside the 0..1 range and must get past the clamping. It sets the
    // level back to 0 and turns ROOMAUTO on again.
    ASSERT_EQ(set<float>(kBuffer1, dsound::DSPROPERTY_EAXBUFFER_REVERBMIX, -1.0f), DS_OK);
    b = get<Eax2Buffer>(kBuffer2, dsound::DSPROPERTY_EAXBUFFER_ALLPARAMETERS);
    EXPECT_EQ(b.room, 0);
    EXPECT_NE(b.flags & dsound::EAXBUFFERFLAGS_ROOMAUTO, 0u);
}

TEST_F(EaxProperties, Eax3SetsShareTheStateOfEax2AndAddTheirOwnFields) {
    using dsound::Eax3Buffer;
    using dsound::Eax3Listener;
    // The alley loads its echo; EAX 2.0 sees the same room.
    ASSERT_EQ(set<DWORD>(kListener3, dsound::DSPROPERTY_EAX30LISTENER_ENVIRONMENT, 14), DS_OK);
    auto l = get<Eax3Listener>(kListener3, dsound::DSPROPERTY_EAX30LISTENER_ALLPARAMETERS);
    EXPECT_EQ(l.environment, 14u);
    EXPECT_FLOAT_EQ(l.echo_time, 0.125f);
    EXPECT_FLOAT_EQ(l.echo_depth, 0.95f);
    EXPECT_FLOAT_EQ(l.decay_lf_ratio, 1.0f);
    EXPECT_FLOAT_EQ(l.hf_reference, 5000.0f);
    EXPECT_FLOAT_EQ(l.environment_diffusion, 0.3f);
    EXPECT_EQ(get<DWORD>(kListener2, dsound::DSPROPERTY_EAXLISTENER_ENVIRONMENT), 14u);
    // Single fields by their EAX 3.0 ids (RoomLF 7, EchoDepth 18, LFReference 23), a pan too long
    // shortened, and EAX 3.0's flag bits kept across an EAX 2.0 flags setting.
    ASSERT_EQ(set<LONG>(kListener3, 7, -700), DS_OK);
    ASSERT_EQ(set<float>(kListener3, 18, 0.5f), DS_OK);
    ASSERT_EQ(set<float>(kListener3, 23, 5.0f), DS_OK);  // below 20 Hz: clamped
    // Matches the 12-byte payload of a pan, since set sends the size of the struct it is given.
    struct Vec {
        float x, y, z;
    };
    // The vector has length 2 and is scaled back to length 1, so its z is read back as 1.
    ASSERT_EQ(set(kListener3, dsound::DSPROPERTY_EAX30LISTENER_REVERBPAN, Vec{0, 0, 2}), DS_OK);
    ASSERT_EQ(set<DWORD>(kListener3, dsound::DSPROPERTY_EAX30LISTENER_FLAGS, 0xC0), DS_OK);
    ASSERT_EQ(set<DWORD>(kListener2, dsound::DSPROPERTY_EAXLISTENER_FLAGS, 0x01), DS_OK);
    l = get<Eax3Listener>(kListener3, dsound::DSPROPERTY_EAX30LISTENER_ALLPARAMETERS);
    EXPECT_EQ(l.room_lf, -700);
    EXPECT_FLOAT_EQ(l.echo_depth, 0.5f);
    EXPECT_FLOAT_EQ(l.lf_reference, 20.0f);
    EXPECT_FLOAT_EQ(l.reverb_pan[2], 1.0f);
    // An EAX 2.0 flags setting replaces the low six bits (0x3F) and leaves the rest: 0xC0 stays
    // and 0x01 is added, giving 0xC1. Read through EAX 2.0, the upper bits are hidden again.
    EXPECT_EQ(l.flags, 0xC1u);
    EXPECT_EQ(get<DWORD>(kListener2, dsound::DSPROPERTY_EAXLISTENER_FLAGS), 0x01u);
    // Echo and modulation times follow the size where their flags say.
    ASSERT_EQ(set<float>(kListener3, dsound::DSPROPERTY_EAX30LISTENER_ENVIRONMENTSIZE, 3.75f),
              DS_OK);
    // The size was halved from 7.5, and the flags 0xC1 cover decay, echo and modulation times.
    // Each is halved, 1.49 to 0.745 for the decay, before its limits are applied.
    l = get<Eax3Listener>(kListener3, dsound::DSPROPERTY_EAX30LISTENER_ALLPARAMETERS);
    EXPECT_FLOAT_EQ(l.echo_time, 0.075f);  // 0.0625, clamped to EAX 3.0's least
    EXPECT_FLOAT_EQ(l.modulation_time, 0.125f);
    EXPECT_FLOAT_EQ(l.decay_time, 0.745f);

    // The buffer: grouped occlusion settings, exclusion, and the EAX 2.0 view of the same.
    struct Occlusion {
        // The layout must match the grouped payload: a 4-byte level, then the LF, room and direct
        // ratios, 16 bytes in all.
        LONG level;
        float lf, room, direct;
    };
    ASSERT_EQ(set(kBuffer3, dsound::DSPROPERTY_EAX30BUFFER_OCCLUSIONPARAMETERS,
                  Occlusion{-1500, 0.5f, 2.0f, 0.5f}),
              DS_OK);
    ASSERT_EQ(set<LONG>(kBuffer3, dsound::DSPROPERTY_EAX30BUFFER_EXCLUSION, -800), DS_OK);
    const auto b = get<Eax3Buffer>(kBuffer3, dsound::DSPROPERTY_EAX30BUFFER_ALLPARAMETERS);
    EXPECT_EQ(b.occlusion, -1500);
    EXPECT_FLOAT_EQ(b.occlusion_direct_ratio, 0.5f);
    EXPECT_EQ(b.exclusion, -800);
    EXPECT_FLOAT_EQ(b.exclusion_lf_ratio, 1.0f);
    // The group was written through EAX 3.0, and its level and room ratio are read here one at a
    // time through EAX 2.0, because both sets work on the same stored buffer settings.
    EXPECT_EQ(get<LONG>(kBuffer2, dsound::DSPROPERTY_EAXBUFFER_OCCLUSION), -1500);
    EXPECT_FLOAT_EQ(get<float>(kBuffer2, dsound::DSPROPERTY_EAXBUFFER_OCCLUSIONROOMRATIO), 2.0f);
    // The exclusion was sent without the deferred bit, so it has already reached the voice.
    EXPECT_EQ(log.voices[0].params.eax.exclusion, -800);
}

}  // namespace
}  // namespace dsound_test
