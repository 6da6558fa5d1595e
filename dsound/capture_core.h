// What a capture object shares with its buffers: the device's driver, the lock every capture
// call takes, the open buffers, and in real time the thread that copies captured data.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "dsound/capture.h"

namespace dsound {

class CaptureBuffer;

class CaptureCore {
public:
    explicit CaptureCore(CaptureConfig config);
    ~CaptureCore();  // stops the copying thread
    CaptureCore(const CaptureCore&) = delete;
    CaptureCore& operator=(const CaptureCore&) = delete;

    // Lock order: this, then whatever the EventSignal takes. Every method of the capture object
    // and of its buffers holds it, as does the copying thread.
    std::mutex mutex;

    CaptureDriver& driver() { return *config_.driver; }
    EventSignal& events() { return *events_; }

    // With the mutex held.
    void add(CaptureBuffer* buffer) { buffers_.push_back(buffer); }
    void remove(CaptureBuffer* buffer);
    void advance_us(uint64_t us);  // takes the mutex

private:
    void copy_loop();

    CaptureConfig config_;
    std::shared_ptr<EventSignal> events_;
    std::vector<CaptureBuffer*> buffers_;  // open buffers, under the mutex
    bool quit_ = false;                    // under the mutex
    std::condition_variable wake_;
    std::thread copier_;  // real time only
};

}  // namespace dsound
