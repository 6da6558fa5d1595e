// What the EAX environment costs: N looping 3D buffers circling the listener, 20 s rendered
// offline at 44.1 kHz stereo through the software DirectSound on OpenAL Soft, once dry and once
// with an environment set (every voice sending to the reverb slot through its filters). Prints
// the wet/dry time ratio per source count, the median of five runs each.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/common/circling_scene.h"
#include "dsound/device.h"
#include "dsound/eax/eax_records.h"
#include "dsound/openal/openal_renderer.h"

namespace {

using Clock = std::chrono::steady_clock;
// Step of the scene: positions are sent and the device moved on once per step, so 20 s takes 20 *
// 1000 / 10 = 2000 steps.
constexpr uint32_t kPeriodMs = 10;

// Returns the wall-clock seconds spent in the render loop alone; creating, filling and releasing
// the buffers stay outside the clock. Returns 0 when the renderer or a buffer can't be made.
double run(int sources, bool environment, uint32_t seconds) {
    dsound::NullSink sink;
    dsound::OpenALConfig config;
    // The config holds only the sink's address, so the sink is declared before the device and
    // outlives it.
    config.sink = &sink;
    std::string error;
    dsound::DeviceConfig device_config;
    device_config.renderer = dsound::make_openal_renderer(config, &error);
    if (!device_config.renderer) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 0;
    }
    auto device = dsound::Device::create(std::move(device_config));
    IDirectSound* ds = device->direct_sound();
    void* p = nullptr;
    device->primary_buffer()->QueryInterface(IID_IDirectSound3DListener, &p);
    auto* listener = static_cast<IDirectSound3DListener*>(p);

    WAVEFORMATEX format{};
    format.wFormatTag = 1;
    format.nChannels = 1;
    format.nSamplesPerSec = bench::kSourceRate;
    format.nBlockAlign = 2;
    format.nAvgBytesPerSec = bench::kSourceRate * 2;
    format.wBitsPerSample = 16;
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME;
    // One second of 16-bit mono, 22050 * 2 = 44100 bytes, exactly what bench::tone() yields, so
    // the loop has no silent gap.
    desc.dwBufferBytes = bench::kSourceRate * 2;
    desc.lpwfxFormat = &format;
    std::vector<IDirectSoundBuffer*> buffers;
    std::vector<IDirectSound3DBuffer*> b3d;
    for (int i = 0; i < sources; ++i) {
        IDirectSoundBuffer* b = nullptr;
        if (ds->CreateSoundBuffer(&desc, &b, nullptr) != DS_OK) return 0;
        const std::vector<int16_t> data = bench::tone(i);
        void* r = nullptr;
        DWORD n = 0;
        // With DSBLOCK_ENTIREBUFFER the byte count of 0 is ignored, and a lock from the start
        // can't wrap, so no second pointer is needed.
        b->Lock(0, 0, &r, &n, nullptr, nullptr, DSBLOCK_ENTIREBUFFER);
        std::memcpy(r, data.data(), std::min<size_t>(n, data.size() * 2));
        b->Unlock(r, n, nullptr, 0);
        b->QueryInterface(IID_IDirectSound3DBuffer, &p);
        b3d.push_back(static_cast<IDirectSound3DBuffer*>(p));
        buffers.push_back(b);
        b->Play(0, 0, DSBPLAY_LOOPING);
    }
    if (environment) {
        // The environment belongs to the listener but is reached through a buffer's property set;
        // one buffer is enough for all, and there must be at least one.
        b3d.front()->QueryInterface(IID_IKsPropertySet, &p);
        auto* props = static_cast<IKsPropertySet*>(p);
        DWORD hangar = 10;
        props->Set(dsound::DSPROPSETID_EAX20_ListenerProperties,
                   dsound::DSPROPERTY_EAXLISTENER_ENVIRONMENT, nullptr, 0, &hangar, sizeof hangar);
        props->Release();
    }

    const auto start = Clock::now();
    for (uint32_t n = 0; n < seconds * 1000 / kPeriodMs; ++n) {
        // Computed from the step number, not summed, so rounding errors don't build up: n = 150
        // gives 1.5 s.
        const double t = n * kPeriodMs / 1000.0;
        for (int i = 0; i < sources; ++i) {
            const bench::Vec pos = bench::orbit(i).position(t);
            // Deferred, so the new positions take effect together at the commit below, before the
            // step is rendered.
            b3d[static_cast<size_t>(i)]->SetPosition(pos.x, pos.y, pos.z, DS3D_DEFERRED);
        }
        listener->CommitDeferredSettings();
        device->advance(kPeriodMs);
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    for (size_t i = 0; i < buffers.size(); ++i) {
        b3d[i]->Release();
        buffers[i]->Release();
    }
    listener->Release();
    return elapsed;
}

// Sorts its own copy. Of five values it takes index 2, the middle one; the list must not be empty.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    uint32_t seconds = 20;
    // Stops one short of the end so that a value always follows the option; a trailing --seconds
    // is ignored.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--seconds")
            seconds = static_cast<uint32_t>(std::stoul(argv[i + 1]));
    }
    for (int sources : {16, 96}) {
        std::vector<double> dry, wet;
        // Dry and wet runs alternate, so a slow change in machine load touches both sides alike.
        for (int rep = 0; rep < 5; ++rep) {
            dry.push_back(run(sources, false, seconds));
            wet.push_back(run(sources, true, seconds));
        }
        const double d = median(dry);
        const double w = median(wet);
        // A dry median of 0 prints a ratio of 0.00 instead of dividing by zero.
        std::printf(
            "eax reverb, %2d sources: dry %.3f s, wet %.3f s for %u s of sound: wet/dry %.2f\n",
            sources, d, w, seconds, d > 0 ? w / d : 0.0);
    }
    return 0;
}
