// Float and extensible buffers through the device and the OpenAL renderer: each sounds as the
// same tone written as 16-bit integers does.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "dsound/device.h"
#include "dsound/openal/openal_renderer.h"
#include "measure.h"
#include "tests/dsound/wave_format.h"

namespace dsound::testing {
namespace {

using dsound_test::extensible;
using dsound_test::ieee_float;
using dsound_test::pcm;

// Renders short runs in virtual time into a memory sink and checks the samples. The first test
// writes one tone in two codings from the same rounded 16-bit values, plays each through its own
// device and renderer, and compares the two outputs sample by sample. The second puts a square
// wave straight into the primary buffer, where the decoded level can be read off as RMS. Each run
// builds its own sink, renderer and device, so no state carries over between cases. The sink is
// declared first because the renderer is given a pointer to it and must go before it does.
constexpr DWORD kRate = 22050;
constexpr DWORD kFrames = 22050;  // one second, 441 whole periods

// One period is 22050 / 441 = 50 frames, so the end of the buffer meets its start without a jump
// when it loops.
double tone(DWORD frame) {
    return 0.5 * std::sin(2.0 * std::numbers::pi * 441.0 * frame / kRate);
}

// The tone in `format` (mono or stereo; integers of 8 to 32 bits, or floats), each integer at
// the precision of its valid bits (the container's unless an extensible record says fewer).
std::vector<uint8_t> tone_bytes(const WAVEFORMATEX& format) {
    const bool floats = format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT ||
                        (format.wFormatTag == WAVE_FORMAT_EXTENSIBLE &&
                         reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(format).SubFormat ==
                             KSDATAFORMAT_SUBTYPE_IEEE_FLOAT);
    const int bytes_per_sample = format.wBitsPerSample / 8;
    int valid = format.wBitsPerSample;
    if (format.wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
        valid = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(format).Samples.wValidBitsPerSample;
    }
    std::vector<uint8_t> bytes(size_t{kFrames} * format.nBlockAlign);
    for (DWORD i = 0; i < kFrames; ++i) {
        for (WORD ch = 0; ch < format.nChannels; ++ch) {
            uint8_t* at = bytes.data() + size_t{i} * format.nBlockAlign + ch * bytes_per_sample;
            if (floats) {
                const auto s = static_cast<int16_t>(std::lround(tone(i) * 32767.0));
                const float f = static_cast<float>(s) / 32768.0f;
                std::memcpy(at, &f, 4);
                continue;
            }
            const double full = std::ldexp(1.0, valid - 1) - 1.0;
            const auto value =
                static_cast<uint32_t>(static_cast<int32_t>(std::lround(tone(i) * full)) *
                                      (int32_t{1} << (format.wBitsPerSample - valid)));
            // Little-endian, the low bytes of the container first.
            for (int b = 0; b < bytes_per_sample; ++b)
                at[b] = static_cast<uint8_t>(value >> (8 * b));
        }
    }
    return bytes;
}

// What a device renders in 300 ms of one looping buffer in `format`, 3D ones 1 unit ahead.
std::vector<float> render(const WAVEFORMATEX* format, DWORD flags) {
    MemorySink sink;
    OpenALConfig config;
    config.sink = &sink;
    std::string error;
    DeviceConfig device_config;
    device_config.renderer = make_openal_renderer(config, &error);
    EXPECT_TRUE(device_config.renderer) << error;
    // EXPECT records the failure but goes on, and ASSERT can't be used in a function that returns
    // a value. The empty result ends the run, and the test checks for it.
    if (!device_config.renderer) return {};
    auto device = Device::create(std::move(device_config));
    const std::vector<uint8_t> data = tone_bytes(*format);
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = flags;
    desc.dwBufferBytes = static_cast<DWORD>(data.size());
    // The caller's pointer goes through as it is: for an extensible format it is the head of a
    // larger structure, and copying just the WAVEFORMATEX would cut off SubFormat.
    desc.lpwfxFormat = const_cast<WAVEFORMATEX*>(format);
    IDirectSoundBuffer* b = nullptr;
    EXPECT_EQ(device->direct_sound()->CreateSoundBuffer(&desc, &b, nullptr), DS_OK);
    if (b == nullptr) return {};
    void* p = nullptr;
    DWORD n = 0;
    // DSBLOCK_ENTIREBUFFER makes the byte count of 0 irrelevant; n comes back as the length to
    // fill.
    EXPECT_EQ(b->Lock(0, 0, &p, &n, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
    std::memcpy(p, data.data(), n);
    EXPECT_EQ(b->Unlock(p, n, nullptr, 0), DS_OK);
    void* b3 = nullptr;
    // Placed before Play, so the sound is in position from the first rendered frame.
    if ((flags & DSBCAPS_CTRL3D) != 0) {
        EXPECT_EQ(b->QueryInterface(IID_IDirectSound3DBuffer, &b3), DS_OK);
        static_cast<IDirectSound3DBuffer*>(b3)->SetPosition(0.0f, 0.0f, 1.0f, DS3D_IMMEDIATE);
    }
    EXPECT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // Less than the second the buffer holds, so the loop point is not reached.
    device->advance(300);
    if (b3 != nullptr) static_cast<IDirectSound3DBuffer*>(b3)->Release();
    b->Release();
    return sink.samples();
}

TEST(Coding, FloatWideAndExtensibleBuffersSoundAsTheir16BitTwin) {
    constexpr DWORD k3D = DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME;
    constexpr DWORD k2D = DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME;
    const WAVEFORMATEXTENSIBLE float_mono_x =
        extensible(ieee_float(kRate, 1), KSDATAFORMAT_SUBTYPE_IEEE_FLOAT);
    const WAVEFORMATEXTENSIBLE float_stereo_x =
        extensible(ieee_float(kRate, 2), KSDATAFORMAT_SUBTYPE_IEEE_FLOAT);
    const WAVEFORMATEXTENSIBLE pcm_mono_x = extensible(pcm(kRate, 1, 16), KSDATAFORMAT_SUBTYPE_PCM);
    WAVEFORMATEXTENSIBLE pcm24_20_stereo_x =
        extensible(pcm(kRate, 2, 24), KSDATAFORMAT_SUBTYPE_PCM);
    pcm24_20_stereo_x.Samples.wValidBitsPerSample = 20;
    const WAVEFORMATEXTENSIBLE pcm32_mono_x =
        extensible(pcm(kRate, 1, 32), KSDATAFORMAT_SUBTYPE_PCM);
    const WAVEFORMATEX pcm_mono = pcm(kRate, 1, 16);
    const WAVEFORMATEX pcm_stereo = pcm(kRate, 2, 16);
    const WAVEFORMATEX float_mono = ieee_float(kRate, 1);
    const WAVEFORMATEX pcm24_mono = pcm(kRate, 1, 24);
    const WAVEFORMATEX pcm24_stereo = pcm(kRate, 2, 24);
    const WAVEFORMATEX pcm32_mono = pcm(kRate, 1, 32);
    const WAVEFORMATEX pcm32_stereo = pcm(kRate, 2, 32);
    struct Case {
        const char* name;
        const WAVEFORMATEX* format;
        const WAVEFORMATEX* twin;
        DWORD flags;
        double within;  // largest difference: the 16-bit twin's quantisation, or less
    };
    constexpr double kFloatExact = 1e-5;
    constexpr double kQuantum = 1.0 / 32768;
    const Case cases[] = {
        {"float_3d", &float_mono, &pcm_mono, k3D, kFloatExact},
        {"extensible_float_3d", &float_mono_x.Format, &pcm_mono, k3D, kFloatExact},
        {"extensible_pcm_3d", &pcm_mono_x.Format, &pcm_mono, k3D, kFloatExact},
        {"float_2d_mono", &float_mono, &pcm_mono, k2D, kFloatExact},
        {"extensible_float_2d_stereo", &float_stereo_x.Format, &pcm_stereo, k2D, kFloatExact},
        {"pcm24_3d", &pcm24_mono, &pcm_mono, k3D, kQuantum},
        {"pcm32_3d", &pcm32_mono, &pcm_mono, k3D, kQuantum},
        {"pcm24_2d_mono", &pcm24_mono, &pcm_mono, k2D, kQuantum},
        {"pcm32_2d_stereo", &pcm32_stereo, &pcm_stereo, k2D, kQuantum},
        {"extensible_pcm24_20_bits_2d_stereo", &pcm24_20_stereo_x.Format, &pcm_stereo, k2D,
         kQuantum},
        {"extensible_pcm32_3d", &pcm32_mono_x.Format, &pcm_mono, k3D, kQuantum},
        // IDirectSound places a stereo 3D buffer as its mono mixdown: the same tone on both
        // channels sounds as the mono buffer.
        {"pcm24_stereo_3d_mixed_down", &pcm24_stereo, &pcm_mono, k3D, kQuantum},
        {"pcm16_stereo_3d_mixed_down", &pcm_stereo, &pcm_mono, k3D, kFloatExact},
    };
    for (const Case& c : cases) {
        const std::vector<float> heard = render(c.format, c.flags);
        const std::vector<float> twin = render(c.twin, c.flags);
        ASSERT_EQ(heard.size(), twin.size()) << c.name;
        ASSERT_FALSE(heard.empty()) << c.name;
        double largest = 0.0;
        for (size_t i = 0; i < heard.size(); ++i) {
            largest = std::max(largest, std::abs(double{heard[i]} - twin[i]));
        }
        EXPECT_LT(largest, c.within) << c.name;
        // Not silence on both: the tone is there, on both channels.
        EXPECT_GT(rms(heard, 2, 0, {4410, 0}), 0.1) << c.name;
        EXPECT_GT(rms(heard, 2, 1, {4410, 0}), 0.1) << c.name;
    }
}

}  // namespace
}  // namespace dsound::testing

namespace dsound::testing {
namespace {

// Under DSSCL_WRITEPRIMARY what the client writes into the primary buffer is heard, decoded
// from its coding: a 441 Hz square wave at the primary rate, so no resampling.
TEST(Coding, WrittenPrimaryIsHeardInItsCoding) {
    struct Case {
        const char* name;
        WORD tag;
        WORD bits;
        uint8_t high;  // every byte of a frame on the wave's upper half
        uint8_t low;
        double level;
    };
    const Case cases[] = {
        {"mulaw", WAVE_FORMAT_MULAW, 8, 0x80, 0x00, 32124.0 / 32768.0},
        {"alaw", WAVE_FORMAT_ALAW, 8, 0xAA, 0x2A, 32256.0 / 32768.0},
        {"pcm8", WAVE_FORMAT_PCM, 8, 0xC0, 0x40, 0.5},
        // 0x404040 and 0xC0C0C0: +0.50196 and -0.49412 of full scale; 32 bits the same.
        {"pcm24", WAVE_FORMAT_PCM, 24, 0x40, 0xC0, 0.4981},
        {"pcm32", WAVE_FORMAT_PCM, 32, 0x40, 0xC0, 0.4981},
    };
    for (const Case& c : cases) {
        MemorySink sink;
        OpenALConfig config;
        config.sink = &sink;
        config.output = {kRate, 2, 16};
        std::string error;
        DeviceConfig device_config;
        device_config.renderer = make_openal_renderer(config, &error);
        ASSERT_TRUE(device_config.renderer) << error;
        device_config.primary_format = {kRate, 2, 16};
        auto device = Device::create(std::move(device_config));
        IDirectSoundBuffer* primary = device->primary_buffer();
        ASSERT_EQ(device->direct_sound()->SetCooperativeLevel(nullptr, DSSCL_WRITEPRIMARY), DS_OK);
        WAVEFORMATEX f = pcm(kRate, 1, c.bits);
        f.wFormatTag = c.tag;
        ASSERT_EQ(primary->SetFormat(&f), DS_OK) << c.name;

        void* p = nullptr;
        DWORD n = 0;
        ASSERT_EQ(primary->Lock(0, 0, &p, &n, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
        auto* bytes = static_cast<uint8_t*>(p);
        // A square wave of 50 frames.
        const DWORD frame = c.bits / 8u;
        for (DWORD i = 0; i < n; ++i)
            bytes[i] = (i / frame / 25) % 2 == 0 ? c.high : c.low;
        ASSERT_EQ(primary->Unlock(p, n, nullptr, 0), DS_OK);
        ASSERT_EQ(primary->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
        device->advance(300);
        const std::vector<float>& out = sink.samples();
        ASSERT_EQ(sink.channels(), 2u) << c.name;
        for (uint32_t ch = 0; ch < 2; ++ch) {
            EXPECT_NEAR(rms(out, 2, ch, {2205, 0}), c.level, 0.01) << c.name << " channel " << ch;
        }
    }
}

}  // namespace
}  // namespace dsound::testing
