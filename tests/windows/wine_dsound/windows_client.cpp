/*
 * Builds PCM format records and runs a sibling executable synchronously, folding its exit code or
 * start failure into one DWORD.
 */
#include "windows_client.h"

#include <string>

namespace wine_dsound_test {

WAVEFORMATEX pcm(DWORD rate, WORD channels, WORD bits) {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    // Bytes in one frame across all channels: 2 channels of 16 bits give 4, so 22050 Hz needs
    // 88200 bytes a second.
    f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    return f;
}

DWORD run_beside(const char* name) {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string command(path, length);
    // Keeps the directory and its backslash; if none is found, npos + 1 wraps to 0, leaving just
    // the name.
    command = command.substr(0, command.find_last_of('\\') + 1) + name;
    STARTUPINFOA start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &start, &process)) {
        // Error 2, file not found, becomes 0x80000002.
        return GetLastError() | 0x80000000u;
    }
    DWORD code = 0xFFFFFFFFu;
    if (WaitForSingleObject(process.hProcess, 120000) == WAIT_OBJECT_0) {
        GetExitCodeProcess(process.hProcess, &code);
    } else {
        TerminateProcess(process.hProcess, 0xDEAD);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

}  // namespace wine_dsound_test
