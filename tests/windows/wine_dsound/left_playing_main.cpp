// A program that ends as careless games do: devices made and released with buffers left
// playing, and the last device never released at all. Exit code 0 when every device was made
// and the process memory stayed flat over the cycles; the test that runs it checks the exit.
#include <dsound.h>
#include <mmreg.h>
#include <psapi.h>
#include <windows.h>

#include <cstdio>

namespace {

constexpr int kCycles = 40;
constexpr DWORD kRate = 22050;

IDirectSoundBuffer* playing_buffer(IDirectSound* ds, DWORD flags) {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 1;
    format.nSamplesPerSec = kRate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 2;
    format.nAvgBytesPerSec = kRate * 2;
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = flags;
    desc.dwBufferBytes = kRate * 2;
    desc.lpwfxFormat = &format;
    IDirectSoundBuffer* buffer = nullptr;
    if (ds->CreateSoundBuffer(&desc, &buffer, nullptr) != DS_OK) return nullptr;
    buffer->Play(0, 0, DSBPLAY_LOOPING);
    return buffer;
}

IDirectSound* device() {
    IDirectSound* ds = nullptr;
    if (DirectSoundCreate(nullptr, &ds, nullptr) != DS_OK) return nullptr;
    ds->SetCooperativeLevel(GetDesktopWindow(), DSSCL_PRIORITY);
    return ds;
}

SIZE_T private_bytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters.PagefileUsage;
}

}  // namespace

int main() {
    SIZE_T settled = 0;
    for (int i = 0; i < kCycles; ++i) {
        if (i == 5) settled = private_bytes();
        IDirectSound* ds = device();
        if (!ds) {
            std::printf("cycle %d: DirectSoundCreate failed\n", i);
            return 2;
        }
        if (!playing_buffer(ds, DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME)) return 2;
        ds->Release();
    }
    const SIZE_T grown = private_bytes() - settled;
    std::printf("memory grew %lu KB over %d cycles\n", static_cast<unsigned long>(grown / 1024),
                kCycles - 5);
    // Each device kept with its buffer took several megabytes.
    if (grown > 32u * 1024 * 1024) return 3;

    IDirectSound* kept = device();
    if (!kept) return 2;
    playing_buffer(kept, DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME);
    playing_buffer(kept, DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME);
    Sleep(200);
    return 0;
}
