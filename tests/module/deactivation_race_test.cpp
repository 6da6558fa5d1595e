// A client thread at work while the provider is deactivated and activated again, round after
// round: no hang (a watchdog ends the process), no crash, and nothing left behind by a call that
// raced a deactivation.
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "core/buffer_node.h"
#include "core/voice_table.h"
#include "tests/module/fixture.h"
#include "tests/module/watchdog.h"

namespace ztest {
namespace {

// What the client thread does over and over; `last` keeps a handle across rounds, so that calls
// are also made with a handle of an earlier activation.
struct ClientWork {
    const char* name;
    void (*step)(Provider& p, H3DSAMPLE& last, const std::vector<uint8_t>& data, uint32_t round);
};

void AllocateAndLoad(Provider& p, H3DSAMPLE& last, const std::vector<uint8_t>& data,
                     uint32_t round) {
    H3DSAMPLE s = p.Z3D_allocate_3D_sample_handle();
    if (s == nullptr) return;
    // Alternating widths make and give up buffers at every load.
    const SoundInfo info = sound_info(data, 22050, round % 2 == 0 ? 8 : 16);
    p.Z3D_set_3D_sample_data(s, &info);
    p.Z3D_start_3D_sample(s);
    p.Z3D_release_3D_sample_handle(last);
    last = s;
}

void ListenerAndFactors(Provider& p, H3DSAMPLE&, const std::vector<uint8_t>&, uint32_t round) {
    H3DPOBJECT listener = p.Z3D_3D_open_listener();
    const float f = static_cast<float>(round % 7);
    p.Z3D_set_3D_position(listener, f, 0, 1);
    p.Z3D_set_3D_orientation(listener, 0, 0, 1, 0, 1, 0);
    p.Z3D_set_3D_velocity_vector(listener, f, 0, 0);
    p.Z3D_3D_update_position(listener, 10.0f);
    p.Z3D_set_3D_rolloff_factor(1.0f + f);
    p.Z3D_set_3D_doppler_factor(f);
    p.Z3D_set_3D_distance_factor(1.0f);
    (void)p.Z3D_3D_rolloff_factor();
    (void)p.Z3D_3D_doppler_factor();
}

void VoiceProperties(Provider& p, H3DSAMPLE& last, const std::vector<uint8_t>& data,
                     uint32_t round) {
    if (last == nullptr || p.Z3D_3D_sample_status(last) == kFree) {
        last = p.Z3D_allocate_3D_sample_handle();
        if (last == nullptr) return;
        const SoundInfo info = sound_info(data);
        p.Z3D_set_3D_sample_data(last, &info);
        p.Z3D_start_3D_sample(last);
    }
    const float f = static_cast<float>(round % 5) / 5.0f;
    p.Z3D_set_3D_sample_volume(last, f);
    p.Z3D_set_3D_sample_obstruction(last, f);
    p.Z3D_set_3D_sample_playback_rate(last, 11025 + static_cast<int32_t>(round % 3) * 11025);
    p.Z3D_set_3D_sample_cone(last, 90, 180, f);
    p.Z3D_set_3D_sample_distances(last, 100, 2);
    p.Z3D_set_3D_position(last, f, f, f);
    p.Z3D_set_3D_velocity_vector(last, f, 0, 0);
    p.Z3D_3D_auto_update_position(last, 1);
    (void)p.Z3D_3D_sample_query_attribute(last, 2);
    (void)p.Z3D_3D_sample_status(last);
    (void)p.Z3D_active_3D_sample_count();
    if (round % 4 == 0) p.Z3D_stop_3D_sample(last);
    if (round % 4 == 1) p.Z3D_resume_3D_sample(last);
}

class DeactivationRace : public ModuleTest, public ::testing::WithParamInterface<ClientWork> {};

TEST_P(DeactivationRace, LeavesNothingBehindAndNeverHangs) {
    using namespace std::chrono_literals;
    constexpr uint32_t kRounds = 200;
    const int32_t previous = VOK_set_preference(kPrefLockProtection, 1);
    const auto data = pcm_bytes(6000);
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> steps{0};
    std::atomic<uint32_t> round{0};

    Watchdog watchdog(120s, std::string("deactivation against ") + GetParam().name);
    std::thread client([&] {
        H3DSAMPLE last = nullptr;
        while (!stop.load()) {
            GetParam().step(sw, last, data, round.load());
            zau_advance(10);  // the provider's timers fire on this thread
            steps.fetch_add(1);
        }
    });
    for (uint32_t r = 0; r < kRounds && !HasFailure(); ++r) {
        round.store(r);
        if (activate(sw) != kResultDone) {
            ADD_FAILURE() << "round " << r << ": activation: " << zau_last_error();
            break;
        }
        // Deactivation starts once the client has run into this activation at least once.
        const uint32_t seen = steps.load();
        while (steps.load() < seen + 2)
            std::this_thread::yield();
        if (deactivate(sw) != kResultDone) {
            ADD_FAILURE() << "round " << r << ": deactivation: " << zau_last_error();
            break;
        }
        const auto left = module_objects();
        EXPECT_TRUE(left.empty()) << "round " << r << ": " << left.size()
                                  << " DirectSound object(s) left by a racing call";
        EXPECT_EQ(zau_mem_live_blocks(), 0) << "round " << r << ": host blocks left";
    }
    stop.store(true);
    client.join();
    VOK_set_preference(kPrefLockProtection, previous);
}

INSTANTIATE_TEST_SUITE_P(Clients, DeactivationRace,
                         ::testing::Values(ClientWork{"AllocateAndLoad", &AllocateAndLoad},
                                           ClientWork{"ListenerAndFactors", &ListenerAndFactors},
                                           ClientWork{"VoiceProperties", &VoiceProperties}),
                         [](const auto& info) { return std::string(info.param.name); });

// What a call that loses the race meets: the provider no longer active. With handles and the
// listener of the activation just ended, every entry answers as an inactive provider does and
// reaches no DirectSound object.
using AfterDeactivation = ModuleTest;

TEST_F(AfterDeactivation, CallsAnswerAsOnAnInactiveProviderAndSendNothing) {
    activate_ok(sw);
    const auto data = pcm_bytes(6000);
    EosRecorder eos;
    H3DSAMPLE s = watched_voice(sw, data, eos);
    ASSERT_NE(s, nullptr);
    H3DPOBJECT listener = sw.Z3D_3D_open_listener();
    ASSERT_EQ(deactivate(sw), kResultDone);
    const auto calls = calls_during([&] {
        EXPECT_EQ(sw.Z3D_allocate_3D_sample_handle(), nullptr);
        const SoundInfo info = sound_info(data);
        EXPECT_EQ(sw.Z3D_set_3D_sample_data(s, &info), 0);
        sw.Z3D_start_3D_sample(s);
        sw.Z3D_resume_3D_sample(s);
        sw.Z3D_set_3D_sample_volume(s, 0.5f);
        sw.Z3D_set_3D_sample_playback_rate(s, 11025);
        sw.Z3D_set_3D_sample_cone(s, 90, 180, 0.5f);
        sw.Z3D_set_3D_sample_distances(s, 10, 1);
        sw.Z3D_set_3D_position(s, 1, 2, 3);
        sw.Z3D_3D_update_position(s, 100);
        EXPECT_EQ(sw.Z3D_set_3D_EOS(eos.user(), s, &EosRecorder::callback), nullptr);
        EXPECT_EQ(sw.Z3D_3D_sample_status(s), kFree);
        EXPECT_EQ(sw.Z3D_3D_sample_volume(s), 0.0f);
        EXPECT_EQ(sw.Z3D_3D_sample_query_attribute(s, 2), 0u);
        EXPECT_EQ(sw.Z3D_active_3D_sample_count(), 0);
        sw.Z3D_set_3D_position(listener, 4, 5, 6);
        sw.Z3D_set_3D_rolloff_factor(3.0f);
        EXPECT_EQ(sw.Z3D_3D_rolloff_factor(), 1.0f);
        sw.Z3D_end_3D_sample(s);
        sw.Z3D_release_3D_sample_handle(s);
        advance(2000);
    });
    EXPECT_TRUE(calls.empty()) << describe(calls);
    float x = 0, y = 0, z = 0;
    sw.Z3D_3D_position(listener, &x, &y, &z);
    EXPECT_EQ(x, 4.0f) << "the listener still stores what it is given";
    EXPECT_TRUE(eos.values.empty());
    EXPECT_EQ(zau_mem_live_blocks(), 0);
}

// Stands between a voice and its buffer: every method goes on to the buffer, but SetVolume first
// says it has begun and waits for the latch to open.
class LatchedVolume final : public IDirectSoundBuffer {
public:
    explicit LatchedVolume(IDirectSoundBuffer* inner) : inner_(inner) {}

    std::promise<void> begun;
    std::promise<void> latch;

    HRESULT SetVolume(LONG volume) override {
        begun.set_value();
        latch_opens_.wait();
        return inner_->SetVolume(volume);
    }

    HRESULT QueryInterface(REFIID iid, void** out) override {
        return inner_->QueryInterface(iid, out);
    }
    ULONG AddRef() override { return inner_->AddRef(); }
    ULONG Release() override { return inner_->Release(); }
    HRESULT GetCaps(DSBCAPS* caps) override { return inner_->GetCaps(caps); }
    HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override {
        return inner_->GetCurrentPosition(play, write);
    }
    HRESULT GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) override {
        return inner_->GetFormat(format, size, written);
    }
    HRESULT GetVolume(LONG* volume) override { return inner_->GetVolume(volume); }
    HRESULT GetPan(LONG* pan) override { return inner_->GetPan(pan); }
    HRESULT GetFrequency(DWORD* frequency) override { return inner_->GetFrequency(frequency); }
    HRESULT GetStatus(DWORD* status) override { return inner_->GetStatus(status); }
    HRESULT Initialize(IDirectSound* ds, const DSBUFFERDESC* desc) override {
        return inner_->Initialize(ds, desc);
    }
    HRESULT Lock(DWORD offset, DWORD bytes, void** first, DWORD* first_bytes, void** second,
                 DWORD* second_bytes, DWORD flags) override {
        return inner_->Lock(offset, bytes, first, first_bytes, second, second_bytes, flags);
    }
    HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override {
        return inner_->Play(reserved, priority, flags);
    }
    HRESULT SetCurrentPosition(DWORD position) override {
        return inner_->SetCurrentPosition(position);
    }
    HRESULT SetFormat(const WAVEFORMATEX* format) override { return inner_->SetFormat(format); }
    HRESULT SetPan(LONG pan) override { return inner_->SetPan(pan); }
    HRESULT SetFrequency(DWORD frequency) override { return inner_->SetFrequency(frequency); }
    HRESULT Stop() override { return inner_->Stop(); }
    HRESULT Unlock(void* first, DWORD first_bytes, void* second, DWORD second_bytes) override {
        return inner_->Unlock(first, first_bytes, second, second_bytes);
    }
    HRESULT Restore() override { return inner_->Restore(); }

private:
    IDirectSoundBuffer* inner_;
    std::shared_future<void> latch_opens_ = latch.get_future().share();
};

bool HasListener(const std::vector<dsound::LiveObject>& objects) {
    for (const dsound::LiveObject& o : objects) {
        if (o.kind == "listener") return true;
    }
    return false;
}

// A call admitted before a deactivation finishes before anything is torn down: the
// deactivation neither returns nor lets the listener go while a DirectSound method of the call
// is still running. Without the host's lock, so that nothing but the wait holds it back.
using CallInFlight = ActiveSoftwareTest;

TEST_F(CallInFlight, DeactivationWaitsForItBeforeTearingDown) {
    using namespace std::chrono_literals;
    const int32_t previous = VOK_set_preference(kPrefLockProtection, 0);
    const auto data = pcm_bytes(6000);
    H3DSAMPLE s = voice_with(sw, data);
    ASSERT_NE(s, nullptr);
    BufferNode* node = static_cast<Sample3D*>(s)->buffer;
    ASSERT_NE(node, nullptr);
    LatchedVolume latched(node->buffer);
    node->buffer = &latched;

    std::thread client([&] { sw.Z3D_set_3D_sample_volume(s, 0.5f); });
    latched.begun.get_future().wait();
    std::atomic<bool> returned{false};
    std::thread deactivation([&] {
        EXPECT_EQ(deactivate(sw), kResultDone) << zau_last_error();
        returned.store(true);
    });
    // Well within the longest a deactivation waits for a call before it gives up.
    std::this_thread::sleep_for(150ms);
    EXPECT_FALSE(returned.load()) << "deactivation returned under a running call";
    EXPECT_TRUE(HasListener(module_objects())) << "the listener went under a running call";
    latched.latch.set_value();
    client.join();
    deactivation.join();
    EXPECT_FALSE(HasListener(module_objects())) << "released once the call has returned";
    EXPECT_TRUE(module_objects().empty());
    VOK_set_preference(kPrefLockProtection, previous);
}

}  // namespace
}  // namespace ztest
