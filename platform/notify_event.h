// What the HANDLE of a DSBPOSITIONNOTIFY points at where there is no Windows: an event object
// that DirectSound sets and a client thread waits on. (On Windows the HANDLE is the system's
// event and is set with SetEvent.)
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace platform {

class NotifyEvent {
public:
    virtual void set() = 0;

protected:
    ~NotifyEvent() = default;
};

// An auto-reset event: set() wakes one wait, or the next one; it also counts how often it was set.
class WaitableEvent final : public NotifyEvent {
public:
    void set() override {
        {
            std::lock_guard lock(mutex_);
            signalled_ = true;
            ++times_;
        }
        wake_.notify_one();
    }

    // True when the event was set within `timeout` (and is reset again by this wait).
    bool wait_for(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        if (!wake_.wait_for(lock, timeout, [&] { return signalled_; })) return false;
        signalled_ = false;
        return true;
    }

    uint32_t times_set() const {
        std::lock_guard lock(mutex_);
        return times_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool signalled_ = false;
    uint32_t times_ = 0;
};

}  // namespace platform
