// Shared set-up for the software DirectSound tests: a device on the null renderer (or a
// recording one) and helpers that build descriptions the way a client does.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "dsound/device.h"
#include "dsound/renderer.h"
#include "platform/dsound_api.h"
#include "tests/dsound/wave_format.h"

namespace dsound_test {

inline constexpr DWORD kStreamFlags = DSBCAPS_CTRL3D | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLVOLUME |
                                      DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2 |
                                      DSBCAPS_LOCSOFTWARE;

// A description that owns its format, so a test can spoil either.
struct Desc {
    WAVEFORMATEX format = pcm(22050, 1, 16);
    DSBUFFERDESC desc{};

    explicit Desc(DWORD flags = kStreamFlags, DWORD bytes = 32768) {
        desc.dwSize = sizeof(DSBUFFERDESC);
        desc.dwFlags = flags;
        desc.dwBufferBytes = bytes;
        desc.lpwfxFormat = &format;
    }
    Desc(const WAVEFORMATEX& f, DWORD flags, DWORD bytes) : Desc(flags, bytes) { format = f; }
    const DSBUFFERDESC* get() {
        desc.lpwfxFormat = desc.lpwfxFormat ? &format : nullptr;
        return &desc;
    }
};

// What the recording renderer saw: the streams it can drive by hand and every parameter set.
struct RendererLog {
    struct VoiceRecord {
        dsound::Stream* stream = nullptr;
        dsound::VoiceParams params;
        int set_params = 0;
        int flushes = 0;
        bool alive = true;
    };
    std::vector<VoiceRecord> voices;
    dsound::ListenerParams listener;
    int set_listener = 0;
    dsound::Eax3Listener environment{};  // as last set
    int set_environment = 0;
    DWORD speaker_config = 0;
    dsound::Format output;
    LONG output_volume = 0;
    std::recursive_mutex* device_lock = nullptr;
    size_t voice_limit = SIZE_MAX;  // live voices the renderer gives; beyond that, none
};

// A renderer that only records; advance() does nothing, so tests move streams themselves.
std::unique_ptr<dsound::Renderer> make_recording_renderer(RendererLog& log);

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override { open({}); }

    void open(dsound::DeviceConfig config) {
        device = dsound::Device::create(std::move(config));
        ds = device->direct_sound();
        primary = device->primary_buffer();
    }

    IDirectSoundBuffer* create(Desc d = Desc()) {
        IDirectSoundBuffer* buffer = nullptr;
        EXPECT_EQ(ds->CreateSoundBuffer(d.get(), &buffer, nullptr), DS_OK);
        return buffer;
    }

    IDirectSoundBuffer* create(const WAVEFORMATEX& format, DWORD flags, DWORD bytes) {
        return create(Desc(format, flags, bytes));
    }

    static IDirectSound3DBuffer* query3d(IDirectSoundBuffer* buffer) {
        void* out = nullptr;
        EXPECT_EQ(buffer->QueryInterface(IID_IDirectSound3DBuffer, &out), DS_OK);
        return static_cast<IDirectSound3DBuffer*>(out);
    }

    IDirectSound3DListener* listener() {
        void* out = nullptr;
        EXPECT_EQ(primary->QueryInterface(IID_IDirectSound3DListener, &out), DS_OK);
        return static_cast<IDirectSound3DListener*>(out);
    }

    static std::pair<DWORD, DWORD> cursors(IDirectSoundBuffer* buffer) {
        DWORD play = 0xDEAD;
        DWORD write = 0xDEAD;
        EXPECT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
        return {play, write};
    }

    static DWORD status(IDirectSoundBuffer* buffer) {
        DWORD s = 0xDEAD;
        EXPECT_EQ(buffer->GetStatus(&s), DS_OK);
        return s;
    }

    // Fills the whole buffer with one byte through Lock and Unlock.
    static void fill(IDirectSoundBuffer* buffer, uint8_t value);

    std::unique_ptr<dsound::Device> device;
    IDirectSound* ds = nullptr;
    IDirectSoundBuffer* primary = nullptr;
};

}  // namespace dsound_test
