// A program that ends with capture left running: a capturing buffer with notifications and a
// full-duplex pair never released. Exit code 0 when everything was made (the process must then
// end cleanly), 2 when something was not.
#include <dsound.h>
#include <mmreg.h>
#include <windows.h>

// Any step that fails returns 2 at once, so a 0 tells the parent that both captures were really
// running at exit. Nothing is released on purpose: the process end has to cope with live buffers,
// notifications and playback.
int main() {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = 44100;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = 44100 * 4;
    DSCBUFFERDESC capture_desc{};
    capture_desc.dwSize = sizeof capture_desc;
    // A tenth of a second: 176400 / 10 = 17640 bytes.
    capture_desc.dwBufferBytes = format.nAvgBytesPerSec / 10;
    capture_desc.lpwfxFormat = &format;

    IDirectSoundCapture8* capture = nullptr;
    if (DirectSoundCaptureCreate8(nullptr, &capture, nullptr) != DS_OK) return 2;
    IDirectSoundCaptureBuffer* buffer = nullptr;
    if (capture->CreateCaptureBuffer(&capture_desc, &buffer, nullptr) != DS_OK) return 2;
    IDirectSoundNotify* notify = nullptr;
    if (buffer->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify)) != DS_OK)
        return 2;
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    // Both positions, byte 0 and byte 8820, signal the same auto-reset event, so either one ends
    // the wait below.
    const DSBPOSITIONNOTIFY positions[] = {{0, event}, {capture_desc.dwBufferBytes / 2, event}};
    if (notify->SetNotificationPositions(2, positions) != DS_OK) return 2;
    if (buffer->Start(DSCBSTART_LOOPING) != DS_OK) return 2;
    // Waits until data has arrived, so that capture is under way and not merely requested.
    if (WaitForSingleObject(event, 5000) != WAIT_OBJECT_0) return 2;

    DSBUFFERDESC render_desc{};
    render_desc.dwSize = sizeof render_desc;
    render_desc.dwBufferBytes = format.nAvgBytesPerSec / 10;
    render_desc.lpwfxFormat = &format;
    IDirectSoundFullDuplex* duplex = nullptr;
    IDirectSoundCaptureBuffer8* captured = nullptr;
    IDirectSoundBuffer8* played = nullptr;
    if (DirectSoundFullDuplexCreate(nullptr, nullptr, &capture_desc, &render_desc,
                                    GetDesktopWindow(), DSSCL_PRIORITY, &duplex, &captured, &played,
                                    nullptr) != DS_OK) {
        return 2;
    }
    captured->Start(DSCBSTART_LOOPING);
    played->Play(0, 0, DSBPLAY_LOOPING);
    // Gives the pair one buffer length of running time before the process ends.
    Sleep(100);
    return 0;
}
