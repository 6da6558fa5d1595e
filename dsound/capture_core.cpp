/*
 * Keeps the open buffers of one capture device filled, either when the caller advances virtual
 * time or from a thread in real time. Both paths call take_in on each registered buffer with the
 * mutex held.
 */
#include "dsound/capture_core.h"

#include <algorithm>
#include <chrono>

#include "dsound/capture_buffer.h"

namespace dsound {

namespace {

constexpr auto kCopyEvery = std::chrono::milliseconds(5);

}  // namespace

CaptureCore::CaptureCore(CaptureConfig config)
    : config_(std::move(config)),
      events_(config_.events ? config_.events : make_platform_event_signal()) {
    if (!config_.virtual_time) copier_ = std::thread([this] { copy_loop(); });
}

CaptureCore::~CaptureCore() {
    if (!copier_.joinable()) return;
    {
        // Setting quit_ under the mutex keeps the wake-up from being lost between the thread's
        // test and its wait. The join has to follow the unlock, because the thread needs the mutex
        // to leave its loop.
        std::lock_guard lock(mutex);
        quit_ = true;
    }
    wake_.notify_all();
    copier_.join();
}

void CaptureCore::remove(CaptureBuffer* buffer) {
    std::erase(buffers_, buffer);
}

void CaptureCore::advance_us(uint64_t us) {
    std::lock_guard lock(mutex);
    config_.driver->advance_us(us);
    for (CaptureBuffer* buffer : buffers_)
        buffer->take_in();
}

void CaptureCore::copy_loop() {
    std::unique_lock lock(mutex);
    while (!quit_) {
        wake_.wait_for(lock, kCopyEvery, [this] { return quit_; });
        for (CaptureBuffer* buffer : buffers_)
            buffer->take_in();
    }
}

}  // namespace dsound
