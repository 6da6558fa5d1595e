// The play cursor on the machine's real sound system: how soon it moves after Play on a freshly
// made device, its steps, the write cursor's lead and its rate against the wall clock, for a 2D
// and a 3D buffer. A plain measuring program: it prints figures and asserts nothing.
//   dsound_realtime_cursor_bench [seconds]   (6 by default; the lead and rate are of the second
//   half, when the device surely runs)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "dsound/device.h"
#include "dsound/openal/openal_renderer.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr DWORD kRate = 22050;
constexpr DWORD kBytes = kRate * 2;  // one second of 16-bit mono

double ms_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

struct Figures {
    double first_move_ms = -1;
    double largest_step_ms = 0;
    double largest_lead_ms = 0;
    double mean_lead_ms = 0;
    double rate_ratio = 0;  // cursor progress over wall time, in the second half
    double longest_still_ms = 0;
};

Figures measure(bool spatial, double seconds) {
    Figures f;
    dsound::OpenALConfig config;
    config.real_time = true;
    std::string error;
    dsound::DeviceConfig device_config;
    device_config.renderer = dsound::make_openal_renderer(config, &error);
    if (!device_config.renderer) {
        std::printf("no real-time device: %s\n", error.c_str());
        std::exit(0);
    }
    device_config.virtual_time = false;
    auto device = dsound::Device::create(std::move(device_config));
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, kRate, kRate * 2, 2, 16, 0};
    DSBUFFERDESC desc{sizeof(DSBUFFERDESC),
                      DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_CTRLVOLUME |
                          (spatial ? DSBCAPS_CTRL3D : DSBCAPS_CTRLPAN),
                      kBytes,
                      0,
                      &format,
                      GUID_NULL};
    IDirectSoundBuffer* buffer = nullptr;
    if (device->direct_sound()->CreateSoundBuffer(&desc, &buffer, nullptr) != DS_OK) std::exit(1);
    void* p = nullptr;
    DWORD n = 0;
    buffer->Lock(0, kBytes, &p, &n, nullptr, nullptr, 0);
    auto* s = static_cast<int16_t*>(p);
    for (DWORD i = 0; i < n / 2; ++i)
        s[i] = static_cast<int16_t>(8000 * std::sin(2 * 3.14159265358979 * 441.0 * i / kRate));
    buffer->Unlock(p, n, nullptr, 0);

    const Clock::time_point start = Clock::now();
    buffer->Play(0, 0, DSBPLAY_LOOPING);
    DWORD last_play = 0;
    uint64_t total = 0;  // bytes the cursor moved, across wraps
    Clock::time_point last_move = start;
    uint64_t at_second = 0;
    Clock::time_point second{};
    double lead_sum = 0;
    int leads = 0;
    while (ms_between(start, Clock::now()) < seconds * 1000) {
        DWORD play = 0;
        DWORD write = 0;
        buffer->GetCurrentPosition(&play, &write);
        const Clock::time_point now = Clock::now();
        const DWORD step = (play + kBytes - last_play) % kBytes;
        if (step > 0) {
            if (f.first_move_ms < 0) f.first_move_ms = ms_between(start, now);
            f.largest_step_ms = std::max(f.largest_step_ms, step * 1000.0 / (kRate * 2));
            if (total > 0) {
                f.longest_still_ms = std::max(f.longest_still_ms, ms_between(last_move, now));
            }
            total += step;
            last_move = now;
            last_play = play;
        }
        // The lead once the device surely runs (it may take two seconds to start).
        if (f.first_move_ms >= 0 && ms_between(start, now) >= seconds * 500) {
            const double lead = ((write + kBytes - play) % kBytes) * 1000.0 / (kRate * 2);
            f.largest_lead_ms = std::max(f.largest_lead_ms, lead);
            lead_sum += lead;
            ++leads;
        }
        if (second == Clock::time_point{} && ms_between(start, now) >= seconds * 500) {
            second = now;
            at_second = total;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    const Clock::time_point end = Clock::now();
    f.mean_lead_ms = leads > 0 ? lead_sum / leads : 0;
    f.rate_ratio = (total - at_second) / (kRate * 2.0) / (ms_between(second, end) / 1000);
    buffer->Stop();
    buffer->Release();
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 6.0;
    for (bool spatial : {false, true}) {
        const Figures f = measure(spatial, seconds);
        std::printf(
            "%s: first move %.1f ms after Play, largest step %.1f ms, longest still %.1f ms, "
            "second half: lead mean %.1f ms largest %.1f ms, rate %.4f of the wall clock\n",
            spatial ? "3D" : "2D", f.first_move_ms, f.largest_step_ms, f.longest_still_ms,
            f.mean_lead_ms, f.largest_lead_ms, f.rate_ratio);
    }
}
