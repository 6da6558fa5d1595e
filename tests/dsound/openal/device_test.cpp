// The renderer behind the software DirectSound, driven through the COM interfaces as a client
// drives it, in virtual time.
#include <gtest/gtest.h>

#include <cstring>

#include "dsound/device.h"
#include "dsound/openal/openal_renderer.h"
#include "measure.h"
#include "scene.h"
#include "tests/dsound/wave_format.h"

namespace dsound::testing {
namespace {

using dsound_test::pcm;

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        OpenALConfig config;
        config.sink = &sink;
        std::string error;
        DeviceConfig device_config;
        device_config.renderer = make_openal_renderer(config, &error);
        ASSERT_TRUE(device_config.renderer) << error;
        device = Device::create(std::move(device_config));
        ds = device->direct_sound();
    }
    void TearDown() override {
        for (IUnknown* o : held)
            o->Release();
    }

    IDirectSoundBuffer* create(DWORD flags, WAVEFORMATEX format, DWORD bytes) {
        DSBUFFERDESC desc{};
        desc.dwSize = sizeof(desc);
        desc.dwFlags = flags;
        desc.dwBufferBytes = bytes;
        desc.lpwfxFormat = &format;
        IDirectSoundBuffer* buffer = nullptr;
        EXPECT_EQ(ds->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
        if (buffer) held.push_back(buffer);
        return buffer;
    }

    // Writes `bytes` at `offset` with `fill` producing each byte offset's 16-bit sample.
    template <typename Fill>
    void write(IDirectSoundBuffer* b, DWORD offset, DWORD bytes, Fill fill) {
        void* r1 = nullptr;
        void* r2 = nullptr;
        DWORD n1 = 0;
        DWORD n2 = 0;
        ASSERT_EQ(b->Lock(offset, bytes, &r1, &n1, &r2, &n2, 0), DS_OK);
        auto put = [&](void* region, DWORD n, DWORD start) {
            for (DWORD i = 0; i < n; i += 2) {
                const int16_t s = fill(start + i);
                std::memcpy(static_cast<uint8_t*>(region) + i, &s, 2);
            }
        };
        put(r1, n1, 0);
        if (r2) put(r2, n2, n1);
        ASSERT_EQ(b->Unlock(r1, n1, r2, n2), DS_OK);
    }

    IDirectSound3DBuffer* buffer3d(IDirectSoundBuffer* b) {
        void* p = nullptr;
        EXPECT_EQ(b->QueryInterface(IID_IDirectSound3DBuffer, &p), DS_OK);
        auto* b3 = static_cast<IDirectSound3DBuffer*>(p);
        if (b3) held.push_back(b3);
        return b3;
    }

    const std::vector<float>& out() const { return sink.samples(); }

    MemorySink sink;
    std::unique_ptr<Device> device;
    IDirectSound* ds = nullptr;
    std::vector<IUnknown*> held;
};

// The client's sample at absolute stream frame k: never zero, and not periodic in the ring.
int16_t live(uint64_t k) {
    return static_cast<int16_t>(k % 30011 + 1);
}

// A client that keeps 80 ms of data written ahead of the write cursor and silence over the rest
// of the ring, and sometimes stops for a while. Whatever comes out at frame n is the client's
// sample n or silence: nothing late, nothing repeated, nothing old.
TEST_F(DeviceTest, StreamingClientGetsItsDataOrSilenceNeverOldAudio) {
    constexpr DWORD kRing = 11025;     // frames, 250 ms
    constexpr uint64_t kAhead = 3528;  // 80 ms
    IDirectSoundBuffer* b =
        create(DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_LOCSOFTWARE, pcm(44100, 1, 16), kRing * 2);
    ASSERT_TRUE(b);
    uint64_t filled = 0;     // absolute frame up to which the client has written data
    uint64_t write_abs = 0;  // absolute write cursor
    DWORD last_write = 0;
    uint64_t play_abs = 0;
    auto refill_position = [&] {
        DWORD play = 0;
        DWORD write_pos = 0;
        ASSERT_EQ(b->GetCurrentPosition(&play, &write_pos), DS_OK);
        write_abs += ((write_pos + kRing * 2 - last_write) % (kRing * 2)) / 2;
        last_write = write_pos;
        play_abs = write_abs - ((write_pos + kRing * 2 - play) % (kRing * 2)) / 2;
    };
    auto refill = [&] {
        refill_position();
        const uint64_t from = std::max(filled, write_abs);
        const uint64_t data_end = write_abs + kAhead;
        const uint64_t silence_end = play_abs + kRing;
        write(b, static_cast<DWORD>(from % kRing * 2), static_cast<DWORD>((silence_end - from) * 2),
              [&](DWORD byte) -> int16_t {
                  const uint64_t k = from + byte / 2;
                  return k < data_end ? live(k) : 0;
              });
        filled = data_end;
    };
    refill();
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);

    struct Segment {
        uint32_t ticks;     // 10 ms each, the client refilling after each
        uint32_t stall_ms;  // then this long without refilling
    };
    const Segment plan[] = {{20, 50}, {20, 120}, {20, 200}, {20, 0}};
    std::vector<std::pair<size_t, size_t>> silent_allowed;  // frame ranges an underrun may cover
    for (const Segment& s : plan) {
        for (uint32_t t = 0; t < s.ticks; ++t) {
            device->advance(10);
            refill();
        }
        // Silence is allowed only where the client had nothing written: from the end of its
        // data to the write cursor it finds when it comes back.
        const uint64_t data_end = filled;
        device->advance(s.stall_ms);
        refill_position();
        if (write_abs > data_end) silent_allowed.emplace_back(data_end, write_abs);
        refill();
    }

    size_t silent = 0;
    for (size_t n = 0; n < out().size() / 2; ++n) {
        const float v = out()[n * 2];
        const bool may_be_silent =
            std::any_of(silent_allowed.begin(), silent_allowed.end(),
                        [&](auto r) { return n >= r.first && n < r.second; });
        if (v == 0.0f && may_be_silent) {
            ++silent;
            continue;
        }
        ASSERT_EQ(v, live(n) / 32768.0f) << "frame " << n;
    }
    // Both long stalls really ran dry: 120 - 80 and 200 - 80 ms, less what the lead covered.
    EXPECT_GT(silent, size_t{(40 + 120 - 2 * 20) * 441 / 10});
}

// A device stall starves the source: what it had queued plays out, then silence, then the stream
// goes on from where it was. The audible frames are the ring's frames in order, none twice.
TEST_F(DeviceTest, UnderrunIsSilenceThenTheStreamGoesOn) {
    IDirectSoundBuffer* b = create(DSBCAPS_LOCSOFTWARE, pcm(44100, 1, 16), 44100 * 2);
    ASSERT_TRUE(b);
    write(b, 0, 44100 * 2, [](DWORD byte) { return live(byte / 2); });
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    device->advance(100);
    device->stall(100);
    device->advance(300);
    uint64_t next = 0;
    size_t silent = 0;
    for (size_t n = 0; n < out().size() / 2; ++n) {
        const float v = out()[n * 2];
        if (v == 0.0f) {
            ++silent;
            continue;
        }
        ASSERT_EQ(v, live(next) / 32768.0f) << "frame " << n;
        ++next;
    }
    EXPECT_GE(silent, 75u * 441 / 10);  // the stall less the 10-25 ms that was queued
    EXPECT_LE(silent, 100u * 441 / 10);
    EXPECT_EQ(next + silent, out().size() / 2);
}

TEST_F(DeviceTest, StereoBufferKeepsItsChannels) {
    IDirectSoundBuffer* b = create(DSBCAPS_LOCSOFTWARE | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME,
                                   pcm(44100, 2, 16), 44100 * 4);
    ASSERT_TRUE(b);
    // Left: a tone; right: silence.
    const std::vector<uint8_t> tone = sine16(441, 44100, 44100);
    write(b, 0, 44100 * 4, [&](DWORD byte) -> int16_t {
        if ((byte / 2) % 2 == 1) return 0;
        int16_t s;
        std::memcpy(&s, &tone[byte / 4 * 2], 2);
        return s;
    });
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    device->advance(100);
    EXPECT_GT(rms(out(), 2, 0), 0.3);
    EXPECT_EQ(rms(out(), 2, 1), 0.0);
}

TEST_F(DeviceTest, DeferredPositionIsHeardAtCommit) {
    IDirectSoundBuffer* b = create(DSBCAPS_CTRL3D | DSBCAPS_LOCHARDWARE, pcm(22050, 1, 16), 44100);
    ASSERT_TRUE(b);
    const std::vector<uint8_t> tone = sine16(441, 22050, 22050);
    write(b, 0, 44100, [&](DWORD byte) -> int16_t {
        int16_t s;
        std::memcpy(&s, &tone[byte], 2);
        return s;
    });
    IDirectSound3DBuffer* b3 = buffer3d(b);
    ASSERT_TRUE(b3);
    ASSERT_EQ(b3->SetPosition(0, 0, 2, DS3D_IMMEDIATE), DS_OK);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    ASSERT_EQ(b3->SetPosition(3, 0, 0, DS3D_DEFERRED), DS_OK);
    device->advance(100);
    EXPECT_NEAR(rms(out(), 2, 0, {441, 0}), rms(out(), 2, 1, {441, 0}), 1e-6);

    void* p = nullptr;
    ASSERT_EQ(device->primary_buffer()->QueryInterface(IID_IDirectSound3DListener, &p), DS_OK);
    auto* listener = static_cast<IDirectSound3DListener*>(p);
    held.push_back(listener);
    ASSERT_EQ(listener->CommitDeferredSettings(), DS_OK);
    device->advance(100);
    const Window after{4410 + 441, 0};
    EXPECT_GT(rms(out(), 2, 1, after), 2.0 * rms(out(), 2, 0, after));
}

TEST_F(DeviceTest, EveryHardwareBufferGetCapsCountsIsAudible) {
    device->set_hw3d_counts(1000, 1000);  // far more than a default device reports
    DSCAPS caps{};
    caps.dwSize = sizeof(caps);
    ASSERT_EQ(ds->GetCaps(&caps), DS_OK);
    ASSERT_EQ(caps.dwMaxHw3DAllBuffers, 1000u);
    IDirectSoundBuffer* last = nullptr;
    for (DWORD i = 0; i < caps.dwMaxHw3DAllBuffers; ++i) {
        last = create(DSBCAPS_CTRL3D | DSBCAPS_LOCHARDWARE, pcm(22050, 1, 16), 4410);
        ASSERT_TRUE(last) << i;
    }
    write(last, 0, 4410, [](DWORD byte) -> int16_t { return byte % 40 < 20 ? 8000 : -8000; });
    ASSERT_EQ(last->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    device->advance(50);
    EXPECT_GT(total_rms(out(), 2), 0.05);
}

TEST_F(DeviceTest, LostBufferFallsSilentAndPlaysAgainAfterRestore) {
    IDirectSoundBuffer* b = create(DSBCAPS_LOCSOFTWARE, pcm(44100, 1, 16), 8820);
    ASSERT_TRUE(b);
    auto square = [](DWORD byte) -> int16_t { return byte % 200 < 100 ? 9000 : -9000; };
    write(b, 0, 8820, square);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    device->advance(50);
    device->lose_buffer(b);
    const size_t lost_at = out().size() / 2;
    device->advance(50);
    EXPECT_EQ(rms(out(), 2, 0, {lost_at, 0}), 0.0);
    ASSERT_EQ(b->Restore(), DS_OK);
    write(b, 0, 8820, square);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    const size_t restored_at = out().size() / 2;
    device->advance(50);
    EXPECT_GT(rms(out(), 2, 0, {restored_at, 0}), 0.2);
}

TEST_F(DeviceTest, SpeakerConfigAndPrimaryFormatPickTheOutput) {
    ASSERT_EQ(ds->SetSpeakerConfig(DSSPEAKER_7POINT1), DS_OK);
    ASSERT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
    const WAVEFORMATEX f = pcm(32000, 2, 16);
    ASSERT_EQ(device->primary_buffer()->SetFormat(&f), DS_OK);
    device->advance(100);
    EXPECT_EQ(sink.channels(), 8u);
    EXPECT_EQ(sink.rate(), 32000u);
    EXPECT_EQ(out().size(), 3200u * 8);
}

// A primary format the output cannot follow is still DirectSound's to accept: the call succeeds
// and its record says why the output stays as it was, as the output's warnings do.
TEST_F(DeviceTest, APrimaryFormatTheOutputCannotFollowIsAcceptedAndSaysWhy) {
    ASSERT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
    device->record_calls(true);
    const WAVEFORMATEX f = pcm(4000, 2, 16);
    ASSERT_EQ(device->primary_buffer()->SetFormat(&f), DS_OK);
    const std::vector<Call> calls = device->calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].method, "SetFormat");
    EXPECT_NE(calls[0].reason.find("cannot render 4000 Hz"), std::string::npos) << calls[0].reason;
    EXPECT_EQ(device->output_warnings(), std::vector<std::string>{calls[0].reason});
    device->advance(100);
    EXPECT_EQ(sink.rate(), 44100u);
    EXPECT_EQ(out().size(), 4410u * 2);
}

}  // namespace
}  // namespace dsound::testing
