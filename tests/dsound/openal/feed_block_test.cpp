// The size of the blocks a source is fed in changes how far ahead the write cursor runs, never
// what is heard: a client streaming as the provider module does, with moving sources, a changing
// frequency, a stop and restart and a panned 2D buffer, renders the same samples with any size.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "dsound/device.h"
#include "dsound/openal/openal_renderer.h"
#include "tests/dsound/wave_format.h"

namespace dsound::testing {
namespace {

using dsound_test::pcm;

// In bytes: 16-bit mono makes this 16384 frames, so a half lasts about 371 ms at 22050 Hz and 186
// ms at 44100 Hz.
constexpr DWORD kRing = 32768;
constexpr DWORD kHalf = kRing / 2;

// One streamed buffer with its signal state. There is no destructor, so copies share the interface
// pointers and the last loop of render releases them.
struct Client {
    IDirectSoundBuffer* buffer = nullptr;
    IDirectSound3DBuffer* b3d = nullptr;
    uint32_t next = 0;  // next sample of the client's endless signal
    DWORD last_play = 0;
    double hz = 0;
    uint32_t rate = 0;

    // The ASSERTs return from this method only: a failed Lock marks the test as failed, but render
    // carries on.
    void fill(DWORD offset, DWORD bytes) {
        void* r[2] = {nullptr, nullptr};
        DWORD n[2] = {0, 0};
        ASSERT_EQ(buffer->Lock(offset, bytes, &r[0], &n[0], &r[1], &n[1], 0), DS_OK);
        // Lock gives a second region when a range wraps past the ring's end. The ranges used here,
        // the whole ring or one half, do not wrap, and their even sizes suit the two-byte step.
        for (int k = 0; k < 2; ++k) {
            for (DWORD i = 0; i < n[k]; i += 2) {
                // The phase comes from next, which counts on from one fill to the following one,
                // so a refilled half continues the wave without a jump.
                const auto s = static_cast<int16_t>(
                    9000.0 * std::sin(2.0 * M_PI * hz * static_cast<double>(next++) / rate));
                std::memcpy(static_cast<uint8_t*>(r[k]) + i, &s, 2);
            }
        }
        ASSERT_EQ(buffer->Unlock(r[0], n[0], r[1], n[1]), DS_OK);
    }
    // The half the play cursor has left is written again, as the module's streaming tick does.
    void tick() {
        DWORD play = 0;
        DWORD write = 0;
        ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
        // A position below the last one means the cursor has wrapped into the first half, leaving
        // the second free: going from 30000 to 2000 rewrites bytes 16384 to 32767. An unmoved
        // cursor takes neither branch.
        if (play < last_play) fill(kHalf, kHalf);
        if (play >= kHalf && last_play < kHalf) fill(0, kHalf);
        last_play = play;
    }
};

std::vector<float> render(uint32_t block_frames) {
    // Declared before the device, so it is destroyed after the renderer that writes to it.
    MemorySink sink;
    OpenALConfig config;
    config.sink = &sink;
    config.feed_block_frames = block_frames;
    config.resampler = "Linear";
    std::string error;
    DeviceConfig device_config;
    device_config.renderer = make_openal_renderer(config, &error);
    EXPECT_TRUE(device_config.renderer) << error;
    if (!device_config.renderer) return {};
    auto device = Device::create(std::move(device_config));
    IDirectSound* ds = device->direct_sound();

    const struct {
        DWORD flags;
        uint32_t rate;
        double hz;
    } kinds[] = {
        {DSBCAPS_CTRL3D | DSBCAPS_CTRLFREQUENCY, 22050, 330},
        {DSBCAPS_CTRL3D | DSBCAPS_CTRLFREQUENCY, 44100, 523},
        {DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME, 22050, 440},
    };
    std::vector<Client> clients;
    for (const auto& k : kinds) {
        WAVEFORMATEX format = pcm(k.rate, 1, 16);
        DSBUFFERDESC desc{};
        desc.dwSize = sizeof(desc);
        desc.dwFlags = k.flags | DSBCAPS_GETCURRENTPOSITION2;
        desc.dwBufferBytes = kRing;
        desc.lpwfxFormat = &format;
        Client c;
        EXPECT_EQ(ds->CreateSoundBuffer(&desc, &c.buffer, nullptr), DS_OK);
        if (!c.buffer) return {};
        if (k.flags & DSBCAPS_CTRL3D) {
            void* p = nullptr;
            c.buffer->QueryInterface(IID_IDirectSound3DBuffer, &p);
            c.b3d = static_cast<IDirectSound3DBuffer*>(p);
        }
        c.hz = k.hz;
        c.rate = k.rate;
        c.fill(0, kRing);
        c.buffer->Play(0, 0, DSBPLAY_LOOPING);
        clients.push_back(c);
    }
    clients[2].buffer->SetPan(-2500);

    for (int step = 0; step < 300; ++step) {
        const double t = step * 0.01;
        for (size_t i = 0; i < 2; ++i) {
            // A circle of radius 5 at 1.7 radians a second gives a speed of 5 x 1.7 = 8.5, so the
            // velocity below is the derivative of the position.
            const double a = 1.7 * t + static_cast<double>(i);
            // Off centre, so the distance and the Doppler shift change every step.
            clients[i].b3d->SetPosition(static_cast<float>(1 + 5 * std::cos(a)), 0,
                                        static_cast<float>(5 * std::sin(a)), DS3D_IMMEDIATE);
            clients[i].b3d->SetVelocity(static_cast<float>(-8.5 * std::sin(a)), 0,
                                        static_cast<float>(8.5 * std::cos(a)), DS3D_IMMEDIATE);
        }
        // Step n begins after 10n ms: the frequency changes at 900 ms, the stop comes at 1500 ms
        // and the restart at 1700 ms, from byte 4000, which is frame 2000.
        if (step == 90) clients[1].buffer->SetFrequency(30000);
        if (step == 150) clients[0].buffer->Stop();
        if (step == 170) {
            clients[0].buffer->SetCurrentPosition(4000);
            clients[0].buffer->Play(0, 0, DSBPLAY_LOOPING);
        }
        device->advance(10);
        // Every 50 ms, well within the shortest half of 186 ms, so no crossing is missed. The
        // write cursor's lead must stay below the remaining 136 ms, or stale data would be fed and
        // the output would depend on the block size.
        if (step % 5 == 4) {
            for (Client& c : clients)
                c.tick();
        }
    }
    for (Client& c : clients) {
        if (c.b3d) c.b3d->Release();
        c.buffer->Release();
    }
    return sink.samples();
}

TEST(FeedBlocks, TheirSizeChangesNoSample) {
    const std::vector<float> small = render(32);
    ASSERT_EQ(small.size(), 300u * 441 * 2);
    double energy = 0;
    for (float v : small)
        energy += double{v} * v;
    // Guards against two silent renders passing as equal.
    EXPECT_GT(energy / static_cast<double>(small.size()), 1e-4);
    for (const uint32_t frames : {1024u, 4096u}) {
        const std::vector<float> large = render(frames);
        ASSERT_EQ(large.size(), small.size()) << frames;
        // Exact comparison with no tolerance: a single differing sample fails.
        EXPECT_TRUE(large == small) << "blocks of " << frames << " frames";
    }
}

}  // namespace
}  // namespace dsound::testing
