// 60 s of looping mono 22.05 kHz sources circling the listener, positions and velocities
// updated every 10 ms, rendered offline at 44.1 kHz stereo: (a) OpenAL Soft driven directly,
// (b) the same scene through the software DirectSound, its buffers kept filled by a streaming
// client. Prints (b)/(a) per resampler and source count, each on a line of its own.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/common/circling_scene.h"
#include "bench/common/direct_openal.h"
#include "dsound/device.h"
#include "dsound/openal/openal_renderer.h"

namespace {

using bench::kSourceRate;
using bench::orbit;
using bench::tone;
using bench::Vec;

// Times one moving scene on two paths and compares the wall clock seconds. The direct path hands
// OpenAL one static looping buffer per source; the layer path creates DirectSound buffers and
// refills their rings as a client would, on either the OpenAL renderer or a null one. Both step
// through the scene in periods of the same length, placing the sources first and then producing
// that period's sound, and leave setup and teardown outside the timed part. The main function
// either runs one path once or alternates them and keeps the shortest time of each.
constexpr uint32_t kOutRate = 44100;
constexpr uint32_t kPeriodMs = 10;
// 44100 * 10 / 1000 = 441 frames, with no remainder, so the rendered time never drifts from the
// scene time.
constexpr uint32_t kPeriodFrames = kOutRate * kPeriodMs / 1000;
// At 2 bytes per sample this holds 16384 samples, about 743 ms at 22050 Hz, so a refill every 10
// ms stays far ahead of the play cursor.
constexpr uint32_t kRingBytes = 32768;

using Clock = std::chrono::steady_clock;

// (a): one looping static buffer per source, OpenAL's own distance model and Doppler.
double run_direct(int sources, const std::string& resampler, uint32_t seconds) {
    // Declared first, so it is destroyed last and its context is still current for the deletes at
    // the end.
    bench::DirectOpenAL al(kOutRate);
    const ALint index = bench::DirectOpenAL::resampler_index(resampler);

    std::vector<ALuint> buffers(static_cast<size_t>(sources));
    std::vector<ALuint> ids(static_cast<size_t>(sources));
    alGenBuffers(sources, buffers.data());
    alGenSources(sources, ids.data());
    for (int i = 0; i < sources; ++i) {
        // The tones have whole frequencies (110 Hz, 127 Hz and so on), so one second holds whole
        // cycles and loops without a jump.
        const std::vector<int16_t> data = tone(i);
        alBufferData(buffers[i], AL_FORMAT_MONO16, data.data(),
                     static_cast<ALsizei>(data.size() * 2), kSourceRate);
        alSourcei(ids[i], AL_BUFFER, static_cast<ALint>(buffers[i]));
        alSourcei(ids[i], AL_LOOPING, AL_TRUE);
        alSourcei(ids[i], AL_SOURCE_RESAMPLER_SOFT, index);
        // With the clamped inverse model and the default rolloff, gain is 1 / distance from 1 unit
        // outwards: a source 2 units away plays at half gain. The huge maximum keeps the far clamp
        // out of reach.
        alSourcef(ids[i], AL_REFERENCE_DISTANCE, 1.0f);
        alSourcef(ids[i], AL_MAX_DISTANCE, 1.0e9f);
    }
    alSourcePlayv(sources, ids.data());
    // Two floats per frame, left and right; each period overwrites the last, as only the time
    // taken matters.
    std::vector<float> mix(kPeriodFrames * 2);

    const auto start = Clock::now();
    const uint32_t periods = seconds * 1000 / kPeriodMs;
    for (uint32_t p = 0; p < periods; ++p) {
        // The period's start in scene seconds: p = 150 gives 1.5. It comes from the counter, so
        // rounding errors don't add up.
        const double t = p * kPeriodMs / 1000.0;
        // Holds back the position and velocity changes until process(), so the mixer takes them up
        // together rather than source by source.
        al.defer();
        for (int i = 0; i < sources; ++i) {
            const Vec pos = orbit(i).position(t);
            const Vec vel = orbit(i).velocity(t);
            // The orbit is in DirectSound's left-handed coordinates and OpenAL's are right-handed,
            // so z changes sign, for the velocity as well.
            alSource3f(ids[i], AL_POSITION, pos.x, pos.y, -pos.z);
            alSource3f(ids[i], AL_VELOCITY, vel.x, vel.y, -vel.z);
        }
        al.process();
        al.render(al.device(), mix.data(), kPeriodFrames);
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

    // Sources go first, because OpenAL refuses to delete a buffer that is still attached to a
    // source.
    alDeleteSources(sources, ids.data());
    alDeleteBuffers(sources, buffers.data());
    return elapsed;
}

WAVEFORMATEX mono16() {
    WAVEFORMATEX f{};
    f.wFormatTag = 1;
    f.nChannels = 1;
    f.nSamplesPerSec = kSourceRate;
    // One channel of 16 bits makes 2 bytes per frame, hence 44100 bytes per second below.
    f.nBlockAlign = 2;
    f.nAvgBytesPerSec = kSourceRate * 2;
    f.wBitsPerSample = 16;
    return f;
}

// A streaming client's view of one buffer: it refills whatever the play cursor has freed.
struct Streamed {
    // Both references are given back by run_layer; the struct itself releases nothing.
    IDirectSoundBuffer* buffer = nullptr;
    IDirectSound3DBuffer* b3d = nullptr;
    std::vector<int16_t> data;
    size_t source_pos = 0;  // next sample of `data` to write
    DWORD next = 0;         // ring offset the client writes next

    void fill(DWORD offset, DWORD bytes) {
        void* r[2] = {nullptr, nullptr};
        DWORD n[2] = {0, 0};
        // A range that runs past the end of the ring comes back as two pieces; otherwise the
        // second has length 0 and the loop below skips it.
        if (buffer->Lock(offset, bytes, &r[0], &n[0], &r[1], &n[1], 0) != DS_OK) return;
        for (int k = 0; k < 2; ++k) {
            auto* out = static_cast<int16_t*>(r[k]);
            size_t left = n[k] / 2;
            while (left > 0) {
                // Stops each copy at the end of the tone. With 100 samples left in it and 220 to
                // write, it copies 100, wraps source_pos to 0 and copies the other 120.
                const size_t run = std::min(left, data.size() - source_pos);
                std::memcpy(out, data.data() + source_pos, run * 2);
                out += run;
                left -= run;
                source_pos = (source_pos + run) % data.size();
            }
        }
        buffer->Unlock(r[0], n[0], r[1], n[1]);
    }
    void refill() {
        DWORD play = 0;
        DWORD write = 0;
        if (buffer->GetCurrentPosition(&play, &write) != DS_OK) return;
        // The bytes played since the last refill, across the ring's end if need be: next = 32700
        // and play = 300 give (300 + 32768 - 32700) % 32768 = 368.
        const DWORD free_bytes = (play + kRingBytes - next) % kRingBytes;
        // Equal offsets are read as a full ring with nothing freed, which holds as long as less
        // than a whole ring plays between two refills.
        if (free_bytes == 0) return;
        fill(next, free_bytes);
        // The ring is now full right up to the play cursor, so the next freed byte is the one at
        // that offset.
        next = play;
    }
};

// (b): the same scene through IDirectSound, IDirectSound3DBuffer and the listener. On the null
// renderer it measures what the DirectSound objects and the client cost by themselves.
double run_layer(int sources, const std::string& resampler, uint32_t seconds,
                 bool null_renderer = false) {
    // The config keeps this object's address, so it is declared before the device and outlives it.
    dsound::NullSink sink;
    dsound::OpenALConfig config;
    config.sink = &sink;
    config.resampler = resampler;
    std::string error;
    dsound::DeviceConfig device_config;
    device_config.renderer =
        null_renderer ? dsound::make_null_renderer() : dsound::make_openal_renderer(config, &error);
    if (!device_config.renderer) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 0;
    }
    // Every voice below asks for DSBCAPS_LOCHARDWARE, so there have to be as many hardware buffers
    // as sources.
    device_config.hw3d_buffers = static_cast<uint32_t>(sources);
    auto device = dsound::Device::create(std::move(device_config));
    IDirectSound* ds = device->direct_sound();
    void* p = nullptr;
    device->primary_buffer()->QueryInterface(IID_IDirectSound3DListener, &p);
    auto* listener = static_cast<IDirectSound3DListener*>(p);

    WAVEFORMATEX format = mono16();
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DSBCAPS_CTRL3D | DSBCAPS_LOCHARDWARE | DSBCAPS_CTRLFREQUENCY |
                   DSBCAPS_CTRLVOLUME | DSBCAPS_GETCURRENTPOSITION2;
    desc.dwBufferBytes = kRingBytes;
    desc.lpwfxFormat = &format;
    std::vector<Streamed> voices(static_cast<size_t>(sources));
    for (int i = 0; i < sources; ++i) {
        Streamed& v = voices[static_cast<size_t>(i)];
        if (ds->CreateSoundBuffer(&desc, &v.buffer, nullptr) != DS_OK) {
            std::fprintf(stderr, "CreateSoundBuffer failed\n");
            return 0;
        }
        v.buffer->QueryInterface(IID_IDirectSound3DBuffer, &p);
        v.b3d = static_cast<IDirectSound3DBuffer*>(p);
        v.data = tone(i);
        // Fills the whole ring before Play. That leaves next at 0, level with the play cursor,
        // which is what refill() takes for full.
        v.fill(0, kRingBytes);
        v.buffer->Play(0, 0, DSBPLAY_LOOPING);
    }

    const auto start = Clock::now();
    const uint32_t periods = seconds * 1000 / kPeriodMs;
    for (uint32_t n = 0; n < periods; ++n) {
        const double t = n * kPeriodMs / 1000.0;
        for (int i = 0; i < sources; ++i) {
            const Vec pos = orbit(i).position(t);
            const Vec vel = orbit(i).velocity(t);
            Streamed& v = voices[static_cast<size_t>(i)];
            // Deferred settings wait for the listener's commit below, the counterpart of defer and
            // process on the direct path. Coordinates go in unchanged, as the orbit already uses
            // DirectSound's.
            v.b3d->SetPosition(pos.x, pos.y, pos.z, DS3D_DEFERRED);
            v.b3d->SetVelocity(vel.x, vel.y, vel.z, DS3D_DEFERRED);
        }
        listener->CommitDeferredSettings();
        // Moves the device on by one period; the refills come after it because they depend on
        // where the play cursors then stand.
        device->advance(kPeriodMs);
        for (Streamed& v : voices)
            v.refill();
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

    for (Streamed& v : voices) {
        v.b3d->Release();
        v.buffer->Release();
    }
    listener->Release();
    return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
    // --seconds N shortens the scene for a quick look; the figures use the full 60 s.
    // --side direct|layer|objects --sources N --resampler NAME run one side once, for a profiler.
    uint32_t seconds = 60;
    std::string side;
    int only_sources = 0;
    std::string only_resampler;
    // Stops one short of the end so that argv[i + 1] exists; an option given last without a value
    // is ignored, and a repeated one takes its last value.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = static_cast<uint32_t>(std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--side") == 0) side = argv[i + 1];
        if (std::strcmp(argv[i], "--sources") == 0) only_sources = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--resampler") == 0) only_resampler = argv[i + 1];
    }
    if (!side.empty()) {
        // A count of zero or less, or none given, falls back to 96, the larger of the two counts
        // in the full run.
        const int sources = only_sources > 0 ? only_sources : 96;
        const std::string resampler = only_resampler.empty() ? "Linear" : only_resampler;
        double t = 0;
        if (side == "direct")
            t = run_direct(sources, resampler, seconds);
        else if (side == "layer")
            t = run_layer(sources, resampler, seconds);
        else if (side == "objects")
            t = run_layer(sources, resampler, seconds, true);
        else {
            std::fprintf(stderr, "--side is direct, layer or objects\n");
            return 2;
        }
        std::printf("%s, %s, %d sources, %u s: %.3f s\n", side.c_str(), resampler.c_str(), sources,
                    seconds, t);
        return 0;
    }
    constexpr int kRounds = 5;  // alternating, best of each side, all in this one run
    struct Case {
        const char* label;
        const char* resampler;
    };
    for (const Case c : {Case{"linear", "Linear"}, Case{"band-limited", "11th order Sinc"}}) {
        for (const int sources : {16, 96}) {
            // Starts above any real time, so the first round always replaces it. The minimum is
            // the round least disturbed by other load on the machine.
            double direct = 1e30;
            double layer = 1e30;
            double objects = 1e30;
            for (int r = 0; r < kRounds; ++r) {
                direct = std::min(direct, run_direct(sources, c.resampler, seconds));
                layer = std::min(layer, run_layer(sources, c.resampler, seconds));
                objects = std::min(objects, run_layer(sources, c.resampler, seconds, true));
            }
            // The ratio is of the two best times: 0.9 s through the layer against 0.6 s direct
            // prints 1.500.
            std::printf("software DirectSound / OpenAL Soft, %s (%s), %d sources: %.3f\n", c.label,
                        c.resampler, sources, layer / direct);
            std::printf(
                "  (OpenAL alone %.3f s, through DirectSound %.3f s; DirectSound objects and "
                "client on the null renderer %.3f s = %.3f of OpenAL alone)\n",
                direct, layer, objects, objects / direct);
            // Shows each case as soon as it is done, even when standard output is a pipe or a
            // file.
            std::fflush(stdout);
        }
    }
    return 0;
}
