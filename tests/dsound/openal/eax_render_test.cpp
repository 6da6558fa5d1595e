// The EAX environment as heard: impulses and tones through 3D buffers on the OpenAL renderer in
// virtual time, measured from the rendered output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <numbers>

#include "dsound/device.h"
#include "dsound/eax/eax_presets.h"
#include "dsound/openal/openal_renderer.h"
#include "reverb_measure.h"
#include "tests/dsound/wave_format.h"

namespace dsound::testing {
namespace {

constexpr uint32_t kRate = 44100;
constexpr ULONG kDeferred = kEaxDeferred;
const GUID kListener = DSPROPSETID_EAX20_ListenerProperties;
const GUID kBuffer = DSPROPSETID_EAX20_BufferProperties;

class EaxRender {
public:
    EaxRender() {
        OpenALConfig config;
        config.sink = &sink_;
        std::string error;
        DeviceConfig device_config;
        device_config.renderer = make_openal_renderer(config, &error);
        EXPECT_TRUE(device_config.renderer) << error;
        device_ = Device::create(std::move(device_config));
    }
    ~EaxRender() {
        for (auto it = held_.rbegin(); it != held_.rend(); ++it)
            (*it)->Release();
    }

    // A buffer at 44.1 kHz holding `samples` (16-bit mono), placed one unit ahead if 3D.
    IDirectSoundBuffer* buffer(const std::vector<int16_t>& samples, DWORD flags = DSBCAPS_CTRL3D) {
        WAVEFORMATEX format = dsound_test::pcm(kRate, 1, 16);
        DSBUFFERDESC desc{};
        desc.dwSize = sizeof desc;
        desc.dwFlags = flags;
        desc.dwBufferBytes = static_cast<DWORD>(samples.size() * 2);
        desc.lpwfxFormat = &format;
        IDirectSoundBuffer* b = nullptr;
        EXPECT_EQ(device_->direct_sound()->CreateSoundBuffer(&desc, &b, nullptr), DS_OK);
        held_.push_back(b);
        void* r1 = nullptr;
        DWORD n1 = 0;
        EXPECT_EQ(b->Lock(0, 0, &r1, &n1, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
        std::memcpy(r1, samples.data(), n1);
        EXPECT_EQ(b->Unlock(r1, n1, nullptr, 0), DS_OK);
        if (flags & DSBCAPS_CTRL3D) {
            EXPECT_EQ(buffer3d(b)->SetPosition(0.0f, 0.0f, 1.0f, DS3D_IMMEDIATE), DS_OK);
        }
        return b;
    }

    IDirectSoundBuffer* impulse(DWORD flags = DSBCAPS_CTRL3D) {
        std::vector<int16_t> s(kRate / 10, 0);
        s[0] = 32767;
        return buffer(s, flags);
    }

    // A looping tone of whole periods in one second.
    IDirectSoundBuffer* tone(double hz) {
        std::vector<int16_t> s(kRate);
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = static_cast<int16_t>(16000 * std::sin(2 * std::numbers::pi * hz * i / kRate));
        return buffer(s);
    }

    IDirectSound3DBuffer* buffer3d(IDirectSoundBuffer* b) {
        void* p = nullptr;
        EXPECT_EQ(b->QueryInterface(IID_IDirectSound3DBuffer, &p), DS_OK);
        held_.push_back(static_cast<IUnknown*>(p));
        return static_cast<IDirectSound3DBuffer*>(p);
    }

    IKsPropertySet* props(IDirectSoundBuffer* b) {
        void* p = nullptr;
        EXPECT_EQ(b->QueryInterface(IID_IKsPropertySet, &p), DS_OK);
        held_.push_back(static_cast<IUnknown*>(p));
        return static_cast<IKsPropertySet*>(p);
    }

    template <class T>
    void set(IDirectSoundBuffer* b, const GUID& s, ULONG id, T value) {
        EXPECT_EQ(props(b)->Set(s, id, nullptr, 0, &value, sizeof value), DS_OK);
    }

    // Renders `ms` and returns the frame it started at.
    size_t render(uint32_t ms) {
        const size_t at = frames();
        device_->advance(ms);
        return at;
    }

    size_t frames() const { return sink_.samples().size() / 2; }
    const std::vector<float>& out() const { return sink_.samples(); }
    std::vector<float> out_from(size_t frame) const {
        return {sink_.samples().begin() + static_cast<std::ptrdiff_t>(frame * 2),
                sink_.samples().end()};
    }
    Device& device() { return *device_; }

private:
    MemorySink sink_;
    std::unique_ptr<Device> device_;
    std::vector<IUnknown*> held_;
};

double octave_t30(const std::vector<float>& samples, double hz) {
    return t30(band_energy(samples, 2, kRate, hz), kRate);
}

// The wet path alone: the direct path silenced, an impulse in the room `env`.
struct Decays {
    double mid;
    double high;
};

Decays measure_decay(DWORD env) {
    EaxRender r;
    IDirectSoundBuffer* b = r.impulse();
    r.set<DWORD>(b, kListener, DSPROPERTY_EAXLISTENER_ENVIRONMENT, env);
    r.set<LONG>(b, kBuffer, DSPROPERTY_EAXBUFFER_DIRECT, -10000);
    EXPECT_EQ(b->Play(0, 0, 0), DS_OK);
    const float decay = eax_preset(env).listener.decay_time;
    r.render(static_cast<uint32_t>(decay * 1000 + 500));
    printf("  250 %.3f 500 %.3f 2k %.3f\n", octave_t30(r.out(), 250), octave_t30(r.out(), 500),
           octave_t30(r.out(), 2000));
    return {octave_t30(r.out(), 1000), octave_t30(r.out(), 8000)};
}

class PresetDecay : public ::testing::TestWithParam<DWORD> {};

// Rooms where OpenAL Soft 1.19's reverb decays faster than asked at 1 kHz: its HF decay shelf
// reaches down into the band at a ratio this low (each within 1 % at ratio 0.83), and the
// living room is short in every band.
bool short_in_openal(const EaxPreset& p) {
    return std::string(p.name) == "livingroom" || p.listener.decay_hf_ratio <= 0.21f;
}

TEST_P(PresetDecay, TheWetTailDecaysAsThePresetSays) {
    const EaxPreset& p = eax_preset(GetParam());
    const Decays d = measure_decay(GetParam());
    const double decay = p.listener.decay_time;
    const double ratio = p.listener.decay_hf_ratio;
    std::printf(
        "%-16s decay %5.2f s: T30 1 kHz %6.3f s (%+5.1f %%), 8 kHz %6.3f s, HF ratio %.2f\n",
        p.name, decay, d.mid, 100 * (d.mid / decay - 1), d.high, ratio);
    if (short_in_openal(p)) {
        // Between its HF decay and its decay; what is left at 8 kHz is the band's skirts.
        EXPECT_GT(d.mid, decay * ratio);
        EXPECT_LT(d.mid, decay * 1.05);
        return;
    }
    EXPECT_NEAR(d.mid, decay, 0.05 * decay);
    if (ratio < 1.0) {
        EXPECT_LT(d.high, d.mid);
    } else {
        EXPECT_GT(d.high, d.mid);
    }
}

std::vector<DWORD> long_presets() {
    std::vector<DWORD> v;
    for (DWORD e = 0; e < kEaxEnvironmentCount; ++e) {
        if (eax_preset(e).listener.decay_time >= 0.4f) v.push_back(e);
    }
    return v;
}

INSTANTIATE_TEST_SUITE_P(Presets, PresetDecay, ::testing::ValuesIn(long_presets()),
                         [](const auto& info) { return std::string(eax_preset(info.param).name); });

using Tweak = std::function<void(EaxRender&, IDirectSoundBuffer*)>;

// The wet path's energy in dB: an impulse, the direct path silenced, two seconds of tail.
double wet_db(const Tweak& setup, double band_hz = 0) {
    EaxRender r;
    IDirectSoundBuffer* b = r.impulse();
    r.set<LONG>(b, kBuffer, DSPROPERTY_EAXBUFFER_DIRECT, -10000);
    setup(r, b);
    EXPECT_EQ(b->Play(0, 0, 0), DS_OK);
    r.render(2000);
    return energy_db(band_energy(r.out(), 2, kRate, band_hz));
}

// The direct path's level in dB: a steady tone, the environment silenced.
double direct_db(double hz, const Tweak& setup) {
    EaxRender r;
    IDirectSoundBuffer* b = r.tone(hz);
    r.set<LONG>(b, kListener, DSPROPERTY_EAXLISTENER_ROOM, -10000);
    setup(r, b);
    EXPECT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    r.render(100);
    const size_t from = r.render(200);
    return energy_db(band_energy(r.out_from(from), 2, kRate, 0));
}

TEST(EaxLevels, ThousandMillibelsMoveTheEnergyByTenDecibels) {
    struct Case {
        const char* name;
        bool wet;
        GUID set;
        ULONG id;
        LONG from;
        LONG to;
    };
    const Case cases[] = {
        {"listener Room up", true, kListener, DSPROPERTY_EAXLISTENER_ROOM, -1000, 0},
        {"listener Room down", true, kListener, DSPROPERTY_EAXLISTENER_ROOM, -1000, -2000},
        {"buffer Room up", true, kBuffer, DSPROPERTY_EAXBUFFER_ROOM, 0, 1000},
        {"buffer Room down", true, kBuffer, DSPROPERTY_EAXBUFFER_ROOM, 0, -1000},
        {"Direct up", false, kBuffer, DSPROPERTY_EAXBUFFER_DIRECT, 0, 1000},
        {"Direct down", false, kBuffer, DSPROPERTY_EAXBUFFER_DIRECT, 0, -1000},
    };
    for (const Case& c : cases) {
        auto with = [&](LONG v) {
            const Tweak s = [&](EaxRender& r, IDirectSoundBuffer* b) { r.set(b, c.set, c.id, v); };
            return c.wet ? wet_db(s) : direct_db(441, s);
        };
        const double change = with(c.to) - with(c.from);
        std::printf("%-20s %+.3f dB\n", c.name, change);
        EXPECT_NEAR(change, (c.to - c.from) / 100.0, 0.1) << c.name;
    }
}

TEST(EaxLevels, ObstructionAndOcclusionAreALowPassAndAGain) {
    struct Case {
        const char* name;
        ULONG level_id;
        ULONG ratio_id;
        LONG level;
        float lf_ratio;
        double low_db;   // at 100 Hz
        double high_db;  // at 5 kHz
    };
    const Case cases[] = {
        {"occlusion", DSPROPERTY_EAXBUFFER_OCCLUSION, DSPROPERTY_EAXBUFFER_OCCLUSIONLFRATIO, -2000,
         0.25f, -5.0, -20.0},
        {"obstruction", DSPROPERTY_EAXBUFFER_OBSTRUCTION, DSPROPERTY_EAXBUFFER_OBSTRUCTIONLFRATIO,
         -2000, 0.5f, -10.0, -20.0},
    };
    for (const Case& c : cases) {
        const Tweak blocked = [&](EaxRender& r, IDirectSoundBuffer* b) {
            r.set(b, kBuffer, c.level_id, c.level);
            r.set(b, kBuffer, c.ratio_id, c.lf_ratio);
        };
        const Tweak open = [](EaxRender&, IDirectSoundBuffer*) {};
        const double low = direct_db(100, blocked) - direct_db(100, open);
        const double high = direct_db(5000, blocked) - direct_db(5000, open);
        std::printf("%-12s 100 Hz %+.2f dB, 5 kHz %+.2f dB\n", c.name, low, high);
        EXPECT_NEAR(low, c.low_db, 0.3) << c.name;
        EXPECT_NEAR(high, c.high_db, 0.3) << c.name;
    }
    // Occlusion reaches the room too, by OcclusionRoomRatio; obstruction leaves it alone.
    const double open = wet_db([](EaxRender&, IDirectSoundBuffer*) {});
    const double occluded = wet_db([](EaxRender& r, IDirectSoundBuffer* b) {
        r.set<LONG>(b, kBuffer, DSPROPERTY_EAXBUFFER_OCCLUSION, -2000);
        r.set<float>(b, kBuffer, DSPROPERTY_EAXBUFFER_OCCLUSIONLFRATIO, 1.0f);
        r.set<float>(b, kBuffer, DSPROPERTY_EAXBUFFER_OCCLUSIONROOMRATIO, 0.5f);
    });
    const double obstructed = wet_db([](EaxRender& r, IDirectSoundBuffer* b) {
        r.set<LONG>(b, kBuffer, DSPROPERTY_EAXBUFFER_OBSTRUCTION, -2000);
    });
    EXPECT_NEAR(occluded - open, -10.0, 0.1);
    EXPECT_NEAR(obstructed - open, 0.0, 0.05);
}

TEST(EaxLevels, DistanceAndConeReachTheFilters) {
    // Room rolloff 1 ten units away: the send falls as an inverse distance law would, -20 dB.
    auto at_ten = [](float rolloff) {
        return wet_db([rolloff](EaxRender& r, IDirectSoundBuffer* b) {
            r.buffer3d(b)->SetPosition(0.0f, 0.0f, 10.0f, DS3D_IMMEDIATE);
            r.set(b, kBuffer, DSPROPERTY_EAXBUFFER_ROOMROLLOFFFACTOR, rolloff);
        });
    };
    const double rolled = at_ten(1.0f) - at_ten(0.0f);
    // Air absorption 1 a hundred metres away: the highs only.
    auto far_away = [](double hz, float factor) {
        return direct_db(hz, [factor](EaxRender& r, IDirectSoundBuffer* b) {
            r.buffer3d(b)->SetPosition(0.0f, 0.0f, 100.0f, DS3D_IMMEDIATE);
            r.set(b, kBuffer, DSPROPERTY_EAXBUFFER_AIRABSORPTIONFACTOR, factor);
        });
    };
    const double absorbed_high = far_away(5000, 1.0f) - far_away(5000, 0.0f);
    const double absorbed_low = far_away(100, 1.0f) - far_away(100, 0.0f);
    // Behind a cone's outside angle, OutsideVolumeHF takes the highs off the direct path.
    auto behind = [](double hz, LONG outside_hf) {
        return direct_db(hz, [outside_hf](EaxRender& r, IDirectSoundBuffer* b) {
            IDirectSound3DBuffer* b3 = r.buffer3d(b);
            b3->SetConeAngles(60, 120, DS3D_IMMEDIATE);
            b3->SetConeOrientation(0.0f, 0.0f, 1.0f, DS3D_IMMEDIATE);  // facing away
            r.set(b, kBuffer, DSPROPERTY_EAXBUFFER_OUTSIDEVOLUMEHF, outside_hf);
        });
    };
    const double cone_high = behind(5000, -2000) - behind(5000, 0);
    const double cone_low = behind(100, -2000) - behind(100, 0);
    std::printf(
        "room rolloff %+.2f dB; air absorption 5 kHz %+.2f, 100 Hz %+.2f dB; "
        "outside HF 5 kHz %+.2f, 100 Hz %+.2f dB\n",
        rolled, absorbed_high, absorbed_low, cone_high, cone_low);
    EXPECT_NEAR(rolled, -20.0, 0.2);
    EXPECT_NEAR(absorbed_high, -5.0, 0.5);
    EXPECT_NEAR(absorbed_low, 0.0, 0.2);
    EXPECT_NEAR(cone_high, -20.0, 0.3);
    EXPECT_NEAR(cone_low, 0.0, 0.2);
}

TEST(EaxPaths, TwoDimensionalAndDisabledBuffersStayDry) {
    // The tail after 50 ms against the first 50 ms, in the hangar set through another 3D buffer
    // (or in no environment at all).
    auto tail_db = [](DWORD flags, bool disabled, bool environment) {
        EaxRender r;
        IDirectSoundBuffer* setter = r.impulse();
        IDirectSoundBuffer* b = r.impulse(flags);
        if (disabled) {
            EXPECT_EQ(r.buffer3d(b)->SetMode(DS3DMODE_DISABLE, DS3D_IMMEDIATE), DS_OK);
        }
        if (environment) r.set<DWORD>(setter, kListener, DSPROPERTY_EAXLISTENER_ENVIRONMENT, 10);
        EXPECT_EQ(b->Play(0, 0, 0), DS_OK);
        r.render(1000);
        const auto e = band_energy(r.out(), 2, kRate, 0);
        return energy_db(e, kRate / 20) - energy_db(e, 0, kRate / 20);
    };
    const double wet = tail_db(DSBCAPS_CTRL3D, false, true);
    const double before_any = tail_db(DSBCAPS_CTRL3D, false, false);
    const double flat = tail_db(DSBCAPS_CTRLVOLUME, false, true);
    const double disabled = tail_db(DSBCAPS_CTRL3D, true, true);
    std::printf("tail: 3D %.1f dB, before any EAX setting %.1f, 2D %.1f, disabled %.1f\n", wet,
                before_any, flat, disabled);
    EXPECT_GT(wet, -20.0);
    EXPECT_LT(before_any, -100.0);
    EXPECT_LT(flat, -100.0);
    EXPECT_LT(disabled, -100.0);
}

TEST(EaxDeferral, ADeferredPresetLeavesTheTailAloneUntilTheCommit) {
    // A generic tail with the hangar set 100 ms into it: deferred it changes nothing, immediate
    // it lengthens the tail at once.
    auto tail_t30 = [](bool deferred) {
        EaxRender r;
        IDirectSoundBuffer* b = r.impulse();
        r.set<LONG>(b, kBuffer, DSPROPERTY_EAXBUFFER_DIRECT, -10000);
        EXPECT_EQ(b->Play(0, 0, 0), DS_OK);
        r.render(100);
        r.set<DWORD>(b, kListener, DSPROPERTY_EAXLISTENER_ENVIRONMENT | (deferred ? kDeferred : 0),
                     10);
        r.render(2000);
        const double before_commit = octave_t30(r.out(), 1000);
        IDirectSoundBuffer* primary = r.device().primary_buffer();
        void* l = nullptr;
        EXPECT_EQ(primary->QueryInterface(IID_IDirectSound3DListener, &l), DS_OK);
        EXPECT_EQ(static_cast<IDirectSound3DListener*>(l)->CommitDeferredSettings(), DS_OK);
        static_cast<IUnknown*>(l)->Release();
        EXPECT_EQ(b->Play(0, 0, 0), DS_OK);
        const size_t from = r.render(11000);
        return std::pair{before_commit, octave_t30(r.out_from(from), 1000)};
    };
    const auto [deferred, after_commit] = tail_t30(true);
    const auto [immediate, unused] = tail_t30(false);
    std::printf("T30: deferred %.3f s, then committed %.3f s; immediate %.3f s\n", deferred,
                after_commit, immediate);
    EXPECT_NEAR(deferred, 1.49, 0.05 * 1.49);
    EXPECT_NEAR(after_commit, 10.05, 0.05 * 10.05);
    EXPECT_GT(immediate, 3.0);
}

TEST(EaxLevels, ExtremesBeyondEfxAreClampedNotLost) {
    // Reflections +1000 mB lies just past EFX's largest reflections gain: it is sent as that,
    // never refused by OpenAL (which would keep the generic room's -2602).
    auto early = [](LONG reflections) {
        EaxRender r;
        IDirectSoundBuffer* b = r.impulse();
        r.set<LONG>(b, kBuffer, DSPROPERTY_EAXBUFFER_DIRECT, -10000);
        r.set<LONG>(b, kListener, DSPROPERTY_EAXLISTENER_REVERB, -10000);
        r.set<LONG>(b, kListener, DSPROPERTY_EAXLISTENER_REFLECTIONS, reflections);
        EXPECT_EQ(b->Play(0, 0, 0), DS_OK);
        r.render(500);
        return energy_db(band_energy(r.out(), 2, kRate, 0));
    };
    EXPECT_NEAR(early(1000) - early(999), 0.0, 0.02);
    EXPECT_NEAR(early(999) - early(0), 9.99, 0.05);
    // AirAbsorptionHF -100 mB/m, past EFX's least, is heard as EFX's least: the same highs as
    // -99 mB/m, and not those of the generic room's -5.
    auto highs = [](float absorption) {
        return wet_db(
            [absorption](EaxRender& r, IDirectSoundBuffer* b) {
                r.set(b, kListener, DSPROPERTY_EAXLISTENER_AIRABSORPTIONHF, absorption);
            },
            8000);
    };
    const double at_least = highs(-100.0f);
    EXPECT_NEAR(at_least - highs(-99.0f), 0.0, 0.1);
    EXPECT_LT(at_least - highs(-5.0f), -1.0);
}

TEST(EaxLevels, Eax3FieldsReachTheFiltersAndTheReverb) {
    const GUID listener3 = DSPROPSETID_EAX30_ListenerProperties;
    const GUID buffer3 = DSPROPSETID_EAX30_BufferProperties;
    const Tweak none = [](EaxRender&, IDirectSoundBuffer*) {};
    // Exclusion takes the send down, not the direct path.
    const Tweak excluded = [&](EaxRender& r, IDirectSoundBuffer* b) {
        r.set<LONG>(b, buffer3, DSPROPERTY_EAX30BUFFER_EXCLUSION, -1000);
    };
    const double wet_excluded = wet_db(excluded) - wet_db(none);
    const double direct_excluded = direct_db(441, excluded) - direct_db(441, none);
    // Occlusion on the direct path scaled by OcclusionDirectRatio.
    const Tweak half_occluded = [&](EaxRender& r, IDirectSoundBuffer* b) {
        struct {
            LONG level;
            float lf, room, direct;
        } occlusion{-2000, 0.25f, 1.5f, 0.5f};
        r.set(b, buffer3, DSPROPERTY_EAX30BUFFER_OCCLUSIONPARAMETERS, occlusion);
    };
    const double low = direct_db(100, half_occluded) - direct_db(100, none);
    const double high = direct_db(5000, half_occluded) - direct_db(5000, none);
    // RoomLF cuts the reverb's lows, not its mids. OpenAL Soft's low shelf gives GAINLF at
    // LFReference (250 Hz) and its square in the shelf's floor, so two octaves below, -1000 mB
    // is heard as about -2000 (its high shelf does the same: RoomHF -900 mB is -17 dB at 16 kHz).
    const Tweak room_lf = [&](EaxRender& r, IDirectSoundBuffer* b) {
        r.set<LONG>(b, listener3, 7, -1000);
    };
    const double lf_low = wet_db(room_lf, 63) - wet_db(none, 63);
    const double lf_mid = wet_db(room_lf, 2000) - wet_db(none, 2000);
    // DecayLFRatio shortens the lows' decay.
    auto decays = [&](float lf_ratio) {
        EaxRender r;
        IDirectSoundBuffer* b = r.impulse();
        r.set<LONG>(b, kBuffer, DSPROPERTY_EAXBUFFER_DIRECT, -10000);
        r.set<float>(b, listener3, 10, lf_ratio);
        EXPECT_EQ(b->Play(0, 0, 0), DS_OK);
        r.render(2000);
        return std::pair{octave_t30(r.out(), 125), octave_t30(r.out(), 1000)};
    };
    const auto [lf_short, mid] = decays(0.3f);
    const auto [lf_plain, mid_plain] = decays(1.0f);
    std::printf(
        "exclusion -1000: wet %+.2f, direct %+.2f dB; occlusion at direct ratio 0.5: "
        "100 Hz %+.2f, 5 kHz %+.2f dB; RoomLF -1000: 63 Hz %+.2f, 2 kHz %+.2f dB; "
        "DecayLFRatio 0.3: T30 125 Hz %.3f s (1.0: %.3f s), 1 kHz %.3f s (%.3f s)\n",
        wet_excluded, direct_excluded, low, high, lf_low, lf_mid, lf_short, lf_plain, mid,
        mid_plain);
    EXPECT_NEAR(wet_excluded, -10.0, 0.1);
    EXPECT_NEAR(direct_excluded, 0.0, 0.05);
    EXPECT_NEAR(low, -2.5, 0.3);
    EXPECT_NEAR(high, -10.0, 0.3);
    EXPECT_NEAR(lf_low, -19.2, 1.0);
    EXPECT_NEAR(lf_mid, 0.0, 1.0);
    // The shelf at LFReference (250 Hz) shows only part of the ratio at 125 Hz, and a little of
    // it at 1 kHz.
    EXPECT_LT(lf_short, 0.7 * lf_plain);
    EXPECT_NEAR(mid, mid_plain, 0.1 * mid_plain);
}

// RoomLF is sent once, as GAINLF: a steady tone's reverb meets the level at LFReference
// (250 Hz) and twice it in the low shelf's floor, where OpenAL Soft's shelf squares its gain.
TEST(EaxLevels, RoomLfIsMetAtTheLfReference) {
    const GUID listener3 = DSPROPSETID_EAX30_ListenerProperties;
    auto wet_tone = [&](double hz, LONG room_lf) {
        EaxRender r;
        IDirectSoundBuffer* b = r.tone(hz);
        r.set<LONG>(b, kBuffer, DSPROPERTY_EAXBUFFER_DIRECT, -10000);
        r.set<LONG>(b, listener3, 7, room_lf);
        EXPECT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
        r.render(2000);
        const size_t from = r.render(1000);
        return energy_db(band_energy(r.out_from(from), 2, kRate, 0));
    };
    const struct {
        double hz;
        double db;
        double within;
    } cases[] = {{250, -10.0, 0.1}, {31, -20.0, 0.3}, {1000, 0.0, 0.3}};
    for (const auto& c : cases) {
        const double moved = wet_tone(c.hz, -1000) - wet_tone(c.hz, 0);
        std::printf("RoomLF -1000, tone %g Hz: reverb %+.2f dB\n", c.hz, moved);
        EXPECT_NEAR(moved, c.db, c.within) << c.hz << " Hz";
    }
}

}  // namespace
}  // namespace dsound::testing
