// The module under test, loaded from its file through the real host library in virtual time, with
// both providers' table entries resolved by name.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsound/device.h"
#include "host/zau_testing.h"
#include "platform/dsound_api.h"
#include "platform/zau_types.h"
#include "tests/module/expected_tables.h"
#include "tests/provider_binding.h"

namespace ztest {

inline constexpr const char* kAudioServices = kAudioServicesName;
inline constexpr const char* kSampleServices = kSampleServicesName;
inline constexpr const char* kSoftwareName = "DirectSound3D Software Emulation";
inline constexpr const char* kHardwareName = "DirectSound3D Hardware Support";

inline constexpr uint32_t kBufferBytes = 32768;
inline constexpr uint32_t kHalfBytes = 16384;

// Sample states as the status entry reports them.
inline constexpr uint32_t kFree = 1;
inline constexpr uint32_t kDone = 2;
inline constexpr uint32_t kPlaying = 4;
inline constexpr uint32_t kStopped = 8;
inline constexpr uint32_t kPlayingNotified = 0x104;

// Result codes of startup, shutdown and activation.
inline constexpr int32_t kResultDone = 0;
inline constexpr int32_t kResultAlready = 2;
inline constexpr int32_t kResultDevice = 4;
inline constexpr int32_t kResultNotReady = 8;

// Every function entry of both tables, named as the tables name them, with the provider's handle,
// name() and max_samples().
struct Provider : provider_binding::BoundProvider {};

// Mono PCM data whose bytes are never a silence byte (0x00 or 0x80), different from position to
// position, so that a copy from the wrong offset shows.
std::vector<uint8_t> pcm_bytes(uint32_t length, uint32_t seed = 0);

// A SoundInfo describing `data` (which must outlive the voice's use of it).
SoundInfo sound_info(const std::vector<uint8_t>& data, int32_t rate = 22050, int32_t bits = 16,
                     int32_t channels = 1, int32_t format = kWaveFormatPcm);
// The module reads the data in place: a temporary would be gone before it is played.
SoundInfo sound_info(std::vector<uint8_t>&& data, int32_t rate = 22050, int32_t bits = 16,
                     int32_t channels = 1, int32_t format = kWaveFormatPcm) = delete;

// Counts end-of-sample calls; its address is the user value, so the value it receives shows
// whether the module handed on the client's value.
struct EosRecorder {
    EosRecorder();
    ~EosRecorder();
    EosRecorder(const EosRecorder&) = delete;
    EosRecorder& operator=(const EosRecorder&) = delete;

    std::vector<UserValue> values;
    std::function<void()> action;  // run inside the callback, if set

    UserValue user() const { return reinterpret_cast<UserValue>(this); }
    static void callback(UserValue user);
};

// Collects what is written to standard error (the module's debugger output) while it lives.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    std::string text() const;

private:
    int saved_fd_ = -1;
    int file_fd_ = -1;
};

// The calls recorded on one object, oldest first.
std::vector<dsound::Call> calls_on(const std::vector<dsound::Call>& calls, const void* object);
// The recorded calls of one method (on any object when `object` is null).
std::vector<dsound::Call> calls_named(const std::vector<dsound::Call>& calls,
                                      const std::string& method, const void* object = nullptr);
// "method(args)" lines, for readable failure messages.
std::string describe(const std::vector<dsound::Call>& calls);

class ModuleTest : public ::testing::Test {
protected:
    // A derived fixture may start the clock elsewhere (near 2^32 to test the wrap), or run the
    // host's timers in real time.
    explicit ModuleTest(uint32_t ms_start = 0, int32_t clock = ZAU_CLOCK_VIRTUAL)
        : ms_start_(ms_start), clock_(clock) {}

    void SetUp() override;
    void TearDown() override;

    // Virtual time.
    void advance(uint32_t ms) { zau_advance(ms); }
    uint32_t now() const { return VOK_ms_count(); }

    dsound::Device* device() const { return zau_dsound_device(); }
    // Closes the host's output and opens it again with `config` under the current preferences.
    void reopen_output(const ZauDigitalConfig& config);

    // Activation through the provider's own entry; the fixture deactivates at the end of the test
    // and audits what the module left alive.
    int32_t activate(Provider& p);
    int32_t deactivate(Provider& p);
    // Activates and fails the test unless activation succeeded.
    void activate_ok(Provider& p);

    // A voice of `p` holding `data`; fails the test when allocation or the data are refused.
    H3DSAMPLE voice_with(Provider& p, const std::vector<uint8_t>& data, int32_t rate = 22050,
                         int32_t bits = 16);
    H3DSAMPLE voice_with(Provider& p, std::vector<uint8_t>&& data, int32_t rate = 22050,
                         int32_t bits = 16) = delete;
    // As voice_with, then started.
    H3DSAMPLE playing_voice(Provider& p, const std::vector<uint8_t>& data, int32_t rate = 22050,
                            int32_t bits = 16);
    H3DSAMPLE playing_voice(Provider& p, std::vector<uint8_t>&& data, int32_t rate = 22050,
                            int32_t bits = 16) = delete;
    // As voice_with, then `eos` set as its end-of-sample callback (the voice had none: new data
    // clears it), then started.
    H3DSAMPLE watched_voice(Provider& p, const std::vector<uint8_t>& data, EosRecorder& eos);
    H3DSAMPLE watched_voice(Provider& p, std::vector<uint8_t>&& data, EosRecorder& eos) = delete;

    // What every newly allocated voice reports: done, volume 1.0, 22050 per second, no data,
    // offset 0, one pass.
    void expect_playback_defaults(Provider& p, H3DSAMPLE s) const;

    // The voice's DirectSound interfaces (borrowed: the module holds the references).
    IDirectSound3DBuffer* buffer3d(Provider& p, H3DSAMPLE s) const;
    IDirectSoundBuffer* buffer(Provider& p, H3DSAMPLE s) const;
    // The whole 32768 bytes of the voice's buffer, read with Lock; empty without a buffer.
    std::vector<uint8_t> buffer_bytes(Provider& p, H3DSAMPLE s);
    // The volume and frequency the voice's buffer holds, and its committed 3D parameters.
    LONG buffer_volume(Provider& p, H3DSAMPLE s) const;
    DWORD buffer_frequency(Provider& p, H3DSAMPLE s) const;
    DWORD buffer_status(Provider& p, H3DSAMPLE s) const;
    // The play cursor of the voice's buffer; 0xFFFFFFFF without a buffer.
    DWORD play_cursor_of(Provider& p, H3DSAMPLE s) const;
    DS3DBUFFER buffer_params(Provider& p, H3DSAMPLE s) const;

    // The listener object the device made for the primary buffer, or null.
    IDirectSound3DListener* listener() const;
    DS3DLISTENER listener_params() const;

    // The live objects of the device other than the host's device and primary buffer.
    std::vector<dsound::LiveObject> module_objects() const;

    // Call recording; buffer_bytes and the other readers above keep their own calls out of it.
    void start_recording();
    void stop_recording();
    std::vector<dsound::Call> recorded() const;
    // The calls `action` makes, recorded from a clean record.
    std::vector<dsound::Call> calls_during(const std::function<void()>& action);

    Provider sw;  // the software provider (registered on the handle the host passed in)
    Provider hw;  // the hardware provider
    int32_t module_id_ = 0;

private:
    // One getter of the voice's buffer, outside the call record; `none` without a buffer.
    template <typename T>
    T read_buffer(Provider& p, H3DSAMPLE s, HRESULT (IDirectSoundBuffer::*getter)(T*),
                  T none) const;

    uint32_t ms_start_;
    int32_t clock_;
    bool sw_active_ = false;
    bool hw_active_ = false;
    bool recording_ = false;
    bool host_started_ = false;
    bool digital_open_ = false;
    std::string module_copy_;
};

// A test that begins with the software provider active.
class ActiveSoftwareTest : public ModuleTest {
protected:
    void SetUp() override;
};

// A test that begins with the software provider active and one of its voices in `s_`: allocated
// only, or holding the data that voice_data() names.
class OneVoiceTest : public ActiveSoftwareTest {
protected:
    void SetUp() override;
    virtual const std::vector<uint8_t>* voice_data() const { return nullptr; }

    H3DSAMPLE s_ = nullptr;
};

}  // namespace ztest
