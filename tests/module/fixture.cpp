/*
 * Runs tests of a provider module against a host whose output goes to a software DirectSound that
 * logs calls and live objects. SetUp starts the host, opens output, loads a copy of the module and
 * binds its two providers; TearDown undoes this in reverse and checks for leftovers. In between,
 * tests drive a provider through its entries and use the helpers to look at the DirectSound buffer
 * behind a voice. The flags for host, output, activation and recording tell TearDown how far a
 * test got. Derived fixtures add an active software provider and then one voice.
 */
#include "tests/module/fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace ztest {

namespace {

// Keeps the fixture's own DirectSound calls out of the call record.
class RecordingPause {
public:
    // Stores no device when recording is off, so the destructor cannot switch on a recording that
    // nobody started.
    RecordingPause(dsound::Device* device, bool recording) : device_(recording ? device : nullptr) {
        if (device_ != nullptr) device_->record_calls(false);
    }
    // Turns recording on unconditionally instead of restoring an earlier state, so two pauses must
    // not overlap: the inner one would end the outer one early. That is why the helpers call
    // buffer(), which has its own pause, before they create theirs.
    ~RecordingPause() {
        if (device_ != nullptr) device_->record_calls(true);
    }
    RecordingPause(const RecordingPause&) = delete;
    RecordingPause& operator=(const RecordingPause&) = delete;

private:
    dsound::Device* device_;
};

// Shared by the recorders' constructors, destructors and the static callback. Being a
// function-local static, the list exists before the first recorder registers, whatever the order
// of static initialisation.
std::vector<EosRecorder*>& recorders() {
    static std::vector<EosRecorder*> live;
    return live;
}

}  // namespace

// Repeatable test data: the same length and seed give the same bytes. Each index is multiplied
// with unsigned wraparound and the top byte is reduced to the range. With seed 0, index 0 gives 1;
// index 1 gives 0x9E3779B1, top byte 158, 158 % 126 = 32, so 33. A seed shifts the sequence by
// 7919 places, so seed 1 starts where seed 0 is at index 7919.
std::vector<uint8_t> pcm_bytes(uint32_t length, uint32_t seed) {
    std::vector<uint8_t> data(length);
    for (uint32_t i = 0; i < length; ++i) {
        const uint32_t mixed = (i + seed * 7919u) * 2654435761u;
        data[i] = static_cast<uint8_t>(1 + (mixed >> 24) % 126);  // 1..126
    }
    return data;
}

// The result points into data and owns nothing, so the vector must outlive it and must not be
// resized meanwhile. An empty vector gives a null pointer with length 0.
SoundInfo sound_info(const std::vector<uint8_t>& data, int32_t rate, int32_t bits, int32_t channels,
                     int32_t format) {
    SoundInfo info{};
    info.format = format;
    info.data = data.empty() ? nullptr : data.data();
    info.data_len = static_cast<uint32_t>(data.size());
    info.rate = rate;
    info.bits = bits;
    info.channels = channels;
    return info;
}

// A plain function pointer cannot carry an object, so the user value is used to find the recorder.
// A value with no live recorder fails the test, which also catches callbacks that come after their
// recorder is gone.
void EosRecorder::callback(UserValue user) {
    for (EosRecorder* r : recorders()) {
        if (r->user() == user) {
            r->values.push_back(user);
            // The value is stored first so the action can already see it. Returning straight
            // afterwards means an action that adds or removes recorders cannot upset the loop.
            if (r->action) r->action();
            return;
        }
    }
    ADD_FAILURE() << "end-of-sample callback called with a value no client gave: " << user;
}

// The list holds this object's address, so a recorder has to stay where it was built until its
// destructor takes it out.
EosRecorder::EosRecorder() {
    recorders().push_back(this);
}

EosRecorder::~EosRecorder() {
    auto& live = recorders();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

StderrCapture::StderrCapture() {
    // Pushes out text buffered earlier, so that it reaches the old stderr and not the capture
    // file.
    std::fflush(stderr);
    char path[] = "/tmp/zau-stderr-XXXXXX";
    file_fd_ = mkstemp(path);
    if (file_fd_ < 0) return;
    // The name goes at once, but the file lives on until its last descriptor is closed, so nothing
    // is left behind even if the test crashes.
    unlink(path);
    saved_fd_ = dup(STDERR_FILENO);
    dup2(file_fd_, STDERR_FILENO);
}

StderrCapture::~StderrCapture() {
    // Must come before the descriptor is switched back, or text still buffered would land on the
    // real stderr.
    std::fflush(stderr);
    if (saved_fd_ >= 0) {
        dup2(saved_fd_, STDERR_FILENO);
        close(saved_fd_);
    }
    if (file_fd_ >= 0) close(file_fd_);
}

// Returns everything captured so far and can be called repeatedly while the capture goes on.
std::string StderrCapture::text() const {
    std::fflush(stderr);
    std::string out;
    if (file_fd_ < 0) return out;
    char chunk[4096];
    off_t at = 0;
    for (;;) {
        // stderr shares its file offset with file_fd_ after dup2. pread takes its own position and
        // leaves that offset alone, so later output still goes to the end of the file.
        const ssize_t n = pread(file_fd_, chunk, sizeof chunk, at);
        if (n <= 0) break;
        out.append(chunk, static_cast<size_t>(n));
        at += n;
    }
    return out;
}

std::vector<dsound::Call> calls_on(const std::vector<dsound::Call>& calls, const void* object) {
    std::vector<dsound::Call> out;
    for (const auto& c : calls) {
        if (c.object == object) out.push_back(c);
    }
    return out;
}

// A null object matches calls on any object. The order of the calls is kept, as in calls_on.
std::vector<dsound::Call> calls_named(const std::vector<dsound::Call>& calls,
                                      const std::string& method, const void* object) {
    std::vector<dsound::Call> out;
    for (const auto& c : calls) {
        if (c.method == method && (object == nullptr || c.object == object)) out.push_back(c);
    }
    return out;
}

std::string describe(const std::vector<dsound::Call>& calls) {
    std::ostringstream out;
    for (const auto& c : calls)
        out << "  " << c.object << " " << c.method << "(" << c.args << ") -> " << c.result << "\n";
    return out.str();
}

// Each ASSERT leaves this function on failure, and GoogleTest still runs TearDown. A flag or id is
// therefore set right after its step succeeds, so TearDown undoes just what was done.
void ModuleTest::SetUp() {
    ZauStartup startup = zau_startup_defaults();
    startup.clock = clock_;
    startup.ms_start = ms_start_;
    ASSERT_EQ(zau_startup(&startup), 1) << zau_last_error();
    host_started_ = true;

    ZauDigitalConfig config = zau_digital_config_defaults();
    config.renderer = ZAU_RENDER_NULL;
    config.sink = ZAU_SINK_NULL;
    ASSERT_EQ(zau_open_digital(&config), 1) << zau_last_error();
    digital_open_ = true;
    ASSERT_NE(device(), nullptr) << "the host's output is not on the software DirectSound";

    // A private copy per test: every test starts from the module's load-time state even where
    // the loader keeps an unloaded file mapped.
    static std::atomic<unsigned> serial{0};
    // The process id keeps parallel test processes apart and the serial keeps tests within one
    // process apart: the second test in process 4200 uses zauds3d-4200-1.z3d.
    const auto copy =
        std::filesystem::temp_directory_path() /
        ("zauds3d-" + std::to_string(getpid()) + "-" + std::to_string(serial++) + ".z3d");
    std::error_code error;
    std::filesystem::copy_file(ZAU_MODULE_PATH, copy,
                               std::filesystem::copy_options::overwrite_existing, error);
    ASSERT_FALSE(error) << "cannot copy " << ZAU_MODULE_PATH << ": " << error.message();
    module_copy_ = copy.string();

    module_id_ = zau_load_provider_module(module_copy_.c_str());
    ASSERT_NE(module_id_, 0) << "loading " << ZAU_MODULE_PATH << ": " << zau_last_error();

    // Has room for more than the two expected providers, so a surplus one shows up in the count.
    HPROVIDER handles[8] = {};
    const int32_t count = zau_providers(handles, 8);
    ASSERT_EQ(count, 2) << "the module should register two providers";

    // Gathers the missing entries of both providers before asserting, so one failure lists them
    // all.
    std::string missing;
    Provider found[2];
    for (int i = 0; i < 2; ++i) {
        std::string lacking;
        found[i].bind(handles[i], lacking);
        if (!lacking.empty())
            missing += "provider " + std::to_string(handles[i]) + ": " + lacking + "; ";
    }
    ASSERT_TRUE(missing.empty()) << "entries not registered: " << missing;

    // Providers are told apart by name, so the order of registration does not matter. If both had
    // the same name, one member would be filled twice and the other would fail the handle checks
    // below.
    for (auto& p : found) {
        const std::string name = p.name();
        if (name == kSoftwareName) {
            sw = p;
        } else if (name == kHardwareName) {
            hw = p;
        } else {
            FAIL() << "provider " << p.handle << " has an unexpected name \"" << name << "\"";
        }
    }
    ASSERT_NE(sw.handle, 0u) << "no provider named \"" << kSoftwareName << "\"";
    ASSERT_NE(hw.handle, 0u) << "no provider named \"" << kHardwareName << "\"";
}

// Recording ends first to keep the cleanup out of the record. The module is then deactivated,
// checked for leftovers and unloaded while the host is still up; output and host are closed last.
void ModuleTest::TearDown() {
    if (recording_) stop_recording();
    if (module_id_ != 0) {
        // Deactivate whatever is still active, also where the test used the raw entry.
        for (auto* p : {&sw, &hw}) {
            // SetUp may have stopped before this provider was bound.
            if (p->Z3D_activate == nullptr) continue;
            // The flags follow activate() and deactivate() only. A provider switched through its
            // raw entry may be in either state, so its result here is not checked.
            const bool tracked = (p == &sw) ? sw_active_ : hw_active_;
            const int32_t result = p->Z3D_activate(0);
            if (tracked) {
                EXPECT_EQ(result, kResultDone)
                    << p->name() << ": deactivation at the end of the test: " << zau_last_error();
            }
        }
        sw_active_ = hw_active_ = false;

        if (device() != nullptr) {
            const auto left = module_objects();
            std::ostringstream list;
            for (const auto& o : left)
                list << " " << o.kind << "@" << o.object << "(refs " << o.references << ")";
            EXPECT_TRUE(left.empty()) << "DirectSound objects left alive:" << list.str();
            // The opposite check: the host's own objects must have survived the module, which
            // would not be so if it had released a reference it did not own.
            bool device_seen = false;
            bool primary_seen = false;
            for (const auto& o : device()->live_objects()) {
                device_seen |= o.kind == "device";
                primary_seen |= o.kind == "primary";
            }
            EXPECT_TRUE(device_seen && primary_seen)
                << "the host's DirectSound object or primary buffer was released";
            for (const auto& m : device()->misuses())
                ADD_FAILURE() << "DirectSound misuse: " << m;
        }
        EXPECT_EQ(zau_mem_live_blocks(), 0) << "host memory blocks not given back";
        EXPECT_EQ(zau_timer_count(), 0) << "host timers not released";

        zau_mem_fail_nth(0);
        zau_unload_provider_module(module_id_);
        module_id_ = 0;
    }
    if (!module_copy_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(module_copy_, ignored);
    }
    if (digital_open_) zau_close_digital();
    if (host_started_) zau_shutdown();
}

// The flag is cleared between closing and opening, so if the new output fails to open, TearDown
// does not close it a second time.
void ModuleTest::reopen_output(const ZauDigitalConfig& config) {
    zau_close_digital();
    digital_open_ = false;
    ASSERT_EQ(zau_open_digital(&config), 1) << zau_last_error();
    digital_open_ = true;
}

// The provider is recognised by address, so pass the sw or hw member itself: a copy of sw would be
// booked as hw. The flag changes only on success.
int32_t ModuleTest::activate(Provider& p) {
    const int32_t result = p.Z3D_activate(1);
    if (result == kResultDone) (&p == &sw ? sw_active_ : hw_active_) = true;
    return result;
}

// On failure the flag stays set, so TearDown tries again and reports a result other than done.
int32_t ModuleTest::deactivate(Provider& p) {
    const int32_t result = p.Z3D_activate(0);
    if (result == kResultDone) (&p == &sw ? sw_active_ : hw_active_) = false;
    return result;
}

// A failed ASSERT returns from this helper alone. Callers that cannot go on must check
// HasFatalFailure() themselves.
void ModuleTest::activate_ok(Provider& p) {
    ASSERT_EQ(activate(p), kResultDone) << p.name() << ": " << zau_last_error();
}

// Returns null after reporting a failure. It uses ADD_FAILURE because ASSERT macros work only in
// functions returning void, so callers must check for null before using the voice.
H3DSAMPLE ModuleTest::voice_with(Provider& p, const std::vector<uint8_t>& data, int32_t rate,
                                 int32_t bits) {
    H3DSAMPLE s = p.Z3D_allocate_3D_sample_handle();
    if (s == nullptr) {
        ADD_FAILURE() << "no voice: " << zau_last_error();
        return nullptr;
    }
    const SoundInfo info = sound_info(data, rate, bits);
    if (p.Z3D_set_3D_sample_data(s, &info) != 1) {
        ADD_FAILURE() << "data refused: " << zau_last_error();
        return nullptr;
    }
    return s;
}

H3DSAMPLE ModuleTest::playing_voice(Provider& p, const std::vector<uint8_t>& data, int32_t rate,
                                    int32_t bits) {
    H3DSAMPLE s = voice_with(p, data, rate, bits);
    if (s != nullptr) p.Z3D_start_3D_sample(s);
    return s;
}

// The callback is set before the start, so an end of sample cannot slip by unrecorded. The
// recorder must outlive the voice's playback, or the callback finds no owner and fails the test.
H3DSAMPLE ModuleTest::watched_voice(Provider& p, const std::vector<uint8_t>& data,
                                    EosRecorder& eos) {
    H3DSAMPLE s = voice_with(p, data);
    if (s == nullptr) return nullptr;
    EXPECT_EQ(p.Z3D_set_3D_EOS(eos.user(), s, &EosRecorder::callback), nullptr)
        << "new data leaves no callback";
    p.Z3D_start_3D_sample(s);
    return s;
}

// EXPECT checks let one run show every default that differs, and the trace marks the failures as
// coming from here.
void ModuleTest::expect_playback_defaults(Provider& p, H3DSAMPLE s) const {
    SCOPED_TRACE("the playback defaults of a newly allocated voice");
    EXPECT_EQ(p.Z3D_3D_sample_status(s), kDone);
    EXPECT_EQ(p.Z3D_3D_sample_volume(s), 1.0f);
    EXPECT_EQ(p.Z3D_3D_sample_playback_rate(s), 22050);
    EXPECT_EQ(p.Z3D_3D_sample_length(s), 0u);
    EXPECT_EQ(p.Z3D_3D_sample_offset(s), 0u);
    EXPECT_EQ(p.Z3D_3D_sample_loop_count(s), 1);
}

// The attribute's value is itself the interface pointer. The helpers here never release it, so
// treat it as borrowed from the voice.
IDirectSound3DBuffer* ModuleTest::buffer3d(Provider& p, H3DSAMPLE s) const {
    return reinterpret_cast<IDirectSound3DBuffer*>(p.Z3D_3D_sample_query_attribute(s, 2));
}

// QueryInterface adds a reference that is dropped again at once, so callers must not release the
// result or keep it beyond the life of the voice's buffer. The pause lasts until return and so
// hides both calls.
IDirectSoundBuffer* ModuleTest::buffer(Provider& p, H3DSAMPLE s) const {
    IDirectSound3DBuffer* b3 = buffer3d(p, s);
    if (b3 == nullptr) return nullptr;
    RecordingPause pause(device(), recording_);
    void* out = nullptr;
    if (b3->QueryInterface(IID_IDirectSoundBuffer, &out) < 0 || out == nullptr) return nullptr;
    auto* b = static_cast<IDirectSoundBuffer*>(out);
    b->Release();  // borrowed: the module's node keeps its own reference
    return b;
}

// An empty result means no buffer or a failed lock; only the failed lock is reported as a test
// failure here.
std::vector<uint8_t> ModuleTest::buffer_bytes(Provider& p, H3DSAMPLE s) {
    IDirectSoundBuffer* b = buffer(p, s);
    if (b == nullptr) return {};
    RecordingPause pause(device(), recording_);
    void* r1 = nullptr;
    void* r2 = nullptr;
    DWORD n1 = 0;
    DWORD n2 = 0;
    if (b->Lock(0, kBufferBytes, &r1, &n1, &r2, &n2, 0) != DS_OK) {
        ADD_FAILURE() << "the test could not lock the voice's buffer";
        return {};
    }
    std::vector<uint8_t> bytes(static_cast<const uint8_t*>(r1),
                               static_cast<const uint8_t*>(r1) + n1);
    // A lock can come back in two parts when it wraps round the end of the buffer. Appending the
    // second to the first keeps the bytes in lock order.
    if (r2 != nullptr && n2 > 0) {
        bytes.insert(bytes.end(), static_cast<const uint8_t*>(r2),
                     static_cast<const uint8_t*>(r2) + n2);
    }
    b->Unlock(r1, n1, r2, n2);
    return bytes;
}

// Calls one getter on the voice's buffer. The value starts as none, so a missing buffer gives
// none, as does a getter that writes nothing.
template <typename T>
T ModuleTest::read_buffer(Provider& p, H3DSAMPLE s, HRESULT (IDirectSoundBuffer::*getter)(T*),
                          T none) const {
    IDirectSoundBuffer* b = buffer(p, s);
    T value = none;
    if (b == nullptr) return value;
    RecordingPause pause(device(), recording_);
    (b->*getter)(&value);
    return value;
}

// DirectSound volumes run from -10000 to 0, so 1 cannot be mistaken for a real one.
LONG ModuleTest::buffer_volume(Provider& p, H3DSAMPLE s) const {
    return read_buffer<LONG>(p, s, &IDirectSoundBuffer::GetVolume, 1);  // 1: not a volume
}

DWORD ModuleTest::buffer_frequency(Provider& p, H3DSAMPLE s) const {
    return read_buffer<DWORD>(p, s, &IDirectSoundBuffer::GetFrequency, 0);
}

// 0 is also the status of a buffer that is simply stopped, so this alone does not tell a stopped
// voice from one without a buffer.
DWORD ModuleTest::buffer_status(Provider& p, H3DSAMPLE s) const {
    return read_buffer<DWORD>(p, s, &IDirectSoundBuffer::GetStatus, 0);
}

DWORD ModuleTest::play_cursor_of(Provider& p, H3DSAMPLE s) const {
    IDirectSoundBuffer* b = buffer(p, s);
    // Lies past the end of any buffer, so it marks a voice that has none.
    DWORD play = 0xFFFFFFFF;
    DWORD write = 0;
    if (b == nullptr) return play;
    RecordingPause pause(device(), recording_);
    b->GetCurrentPosition(&play, &write);
    return play;
}

DS3DBUFFER ModuleTest::buffer_params(Provider& p, H3DSAMPLE s) const {
    DS3DBUFFER params{};
    // DirectSound reads dwSize to learn which structure it was given, so it must be set before the
    // call. Without a buffer the other fields stay zero.
    params.dwSize = sizeof params;
    IDirectSound3DBuffer* b3 = buffer3d(p, s);
    if (b3 == nullptr) return params;
    RecordingPause pause(device(), recording_);
    b3->GetAllParameters(&params);
    return params;
}

// Finds the listener among the live objects instead of asking the module. No reference is taken,
// so the pointer is good only while the listener stays alive.
IDirectSound3DListener* ModuleTest::listener() const {
    if (device() == nullptr) return nullptr;
    for (const auto& o : device()->live_objects()) {
        if (o.kind == "listener") {
            return static_cast<IDirectSound3DListener*>(const_cast<void*>(o.object));
        }
    }
    return nullptr;
}

DS3DLISTENER ModuleTest::listener_params() const {
    DS3DLISTENER params{};
    params.dwSize = sizeof params;
    IDirectSound3DListener* l = listener();
    if (l == nullptr) return params;
    RecordingPause pause(device(), recording_);
    l->GetAllParameters(&params);
    return params;
}

// Whatever is alive besides the host's device and primary buffer counts as the module's, which is
// what TearDown's leak check relies on.
std::vector<dsound::LiveObject> ModuleTest::module_objects() const {
    std::vector<dsound::LiveObject> out;
    if (device() == nullptr) return out;
    for (const auto& o : device()->live_objects()) {
        if (o.kind != "device" && o.kind != "primary") out.push_back(o);
    }
    return out;
}

// Needs an open device and drops calls recorded earlier. The flag also makes the buffer and
// listener helpers pause the recording around their own calls.
void ModuleTest::start_recording() {
    device()->clear_calls();
    device()->record_calls(true);
    recording_ = true;
}

void ModuleTest::stop_recording() {
    if (device() != nullptr) device()->record_calls(false);
    recording_ = false;
}

// Not for use inside another recording: starting clears what was recorded before, and stopping
// leaves recording off.
std::vector<dsound::Call> ModuleTest::calls_during(const std::function<void()>& action) {
    start_recording();
    action();
    const auto calls = recorded();
    stop_recording();
    return calls;
}

std::vector<dsound::Call> ModuleTest::recorded() const {
    return device() == nullptr ? std::vector<dsound::Call>{} : device()->calls();
}

void ActiveSoftwareTest::SetUp() {
    ModuleTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so without this check the
    // code would go on with an unbound provider.
    if (HasFatalFailure()) return;
    activate_ok(sw);
}

void OneVoiceTest::SetUp() {
    ActiveSoftwareTest::SetUp();
    if (HasFatalFailure()) return;
    // Null data asks for a bare voice with nothing loaded; otherwise the voice gets its data but
    // is not started.
    const std::vector<uint8_t>* data = voice_data();
    s_ = data == nullptr ? sw.Z3D_allocate_3D_sample_handle() : voice_with(sw, *data);
    ASSERT_NE(s_, nullptr) << zau_last_error();
}

}  // namespace ztest
