// DirectSound calls go inside the host's global lock while preference 18 is on, and the
// preference is read afresh for every call.
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "tests/module/fixture.h"

namespace ztest {
namespace {

using namespace std::chrono_literals;

class HostLock : public OneVoiceTest {
protected:
    // Holds the host lock on a thread of its own until released.
    class Holder {
    public:
        Holder() {
            thread_ = std::thread([this] {
                VOK_lock();
                held_.set_value();
                release_.get_future().wait();
                VOK_unlock();
            });
            held_.get_future().wait();
        }
        ~Holder() { release(); }
        void release() {
            if (thread_.joinable()) {
                release_.set_value();
                thread_.join();
            }
        }

    private:
        std::promise<void> held_;
        std::promise<void> release_;
        std::thread thread_;
    };
};

TEST_F(HostLock, ADirectSoundCallWaitsForTheHostLockWhileProtectionIsOn) {
    VOK_set_preference(kPrefLockProtection, 1);
    std::atomic<bool> done{false};
    {
        Holder holder;
        std::thread client([&] {
            sw.Z3D_set_3D_sample_volume(s_, 0.5f);
            done = true;
        });
        std::this_thread::sleep_for(30ms);
        EXPECT_FALSE(done) << "the volume reached DirectSound while another thread held the lock";
        holder.release();
        client.join();
    }
    EXPECT_TRUE(done);
    EXPECT_EQ(buffer_volume(sw, s_), -1003);
}

TEST_F(HostLock, WithProtectionOffNoLockIsTakenAndThePreferenceIsReadAfresh) {
    // On at activation and allocation, off now: the next call must not wait.
    VOK_set_preference(kPrefLockProtection, 0);
    Holder holder;
    auto call = std::async(std::launch::async, [&] { sw.Z3D_set_3D_sample_volume(s_, 0.5f); });
    const bool finished = call.wait_for(5s) == std::future_status::ready;
    holder.release();
    call.wait();
    EXPECT_TRUE(finished) << "the module took the host lock with preference 18 at 0";
    EXPECT_EQ(buffer_volume(sw, s_), -1003);
}

}  // namespace
}  // namespace ztest
