// Opens a device as a new process does, after the player's settings were written: exit code the
// speaker configuration it answers (0x100 and up: no device).
#include <dsound.h>
#include <windows.h>

int main() {
    IDirectSound* ds = nullptr;
    if (DirectSoundCreate(nullptr, &ds, nullptr) != DS_OK) return 0x100;
    DWORD config = 0;
    const HRESULT got = ds->GetSpeakerConfig(&config);
    ds->Release();
    return got == DS_OK ? static_cast<int>(config) : 0x101;
}
