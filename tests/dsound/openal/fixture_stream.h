// A ring-buffer stream with DirectSound's cursor rules, small enough to drive the renderer
// directly where the device is not the subject.
#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

#include "dsound/renderer.h"

namespace dsound::testing {

// Both cursors are absolute byte counts that keep growing past the end of the data; only feed
// wraps them into it. The bytes between play_ and write_ are those fed but not yet consumed.
class FixtureStream final : public Stream {
public:
    FixtureStream(Format format, std::vector<uint8_t> data, bool looping)
        : format_(format), data_(std::move(data)), looping_(looping) {}

    uint32_t feed(void* out, uint32_t bytes) override {
        auto* dst = static_cast<uint8_t*>(out);
        uint32_t done = 0;
        while (done < bytes) {
            if (!looping_ && write_ >= data_.size()) break;
            // With 100 bytes looping and write_ at 90, a request for 30 copies 10 from the end and
            // 20 from the start; without looping it returns 10. Looping data must not be empty, as
            // its size is the divisor.
            const auto at = static_cast<uint32_t>(write_ % data_.size());
            const uint32_t n =
                std::min<uint32_t>(bytes - done, static_cast<uint32_t>(data_.size()) - at);
            std::memcpy(dst + done, data_.data() + at, n);
            done += n;
            write_ += n;
        }
        return done;
    }
    // Must not exceed queued(), whose unsigned difference would wrap. A one-shot stops when its
    // last byte is consumed, not when it is fed.
    void consume(uint32_t bytes) override {
        play_ += bytes;
        if (!looping_ && play_ >= data_.size()) playing_ = false;
    }
    uint32_t queued() const override { return static_cast<uint32_t>(write_ - play_); }
    // The next feed hands out the unconsumed bytes again.
    void unfeed() override { write_ = play_; }
    bool playing() const override { return playing_; }
    const Format& format() const override { return format_; }

    void stop() { playing_ = false; }
    // SetCurrentPosition and Play: the renderer is told to flush separately.
    void restart_at(uint64_t position) {
        play_ = write_ = position;
        playing_ = true;
    }
    uint64_t play_cursor() const { return play_; }
    uint64_t write_cursor() const { return write_; }

private:
    Format format_;
    std::vector<uint8_t> data_;
    bool looping_;
    bool playing_ = true;
    uint64_t play_ = 0;
    uint64_t write_ = 0;
};

}  // namespace dsound::testing
