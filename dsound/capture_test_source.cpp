/*
 * Simulates a capture device whose signal can be computed from the frame number alone. The driver
 * owns a clock that its sources share; each source turns the time since its start into a count of
 * frames due, and generates them only when they are read. Advancing the driver's clock therefore
 * makes frames available in every running source at once.
 */
#include "dsound/capture_source.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace dsound {

namespace {

// The driver's clock, shared with its sources, which may outlive the driver.
struct TestClock {
    bool real_time = false;
    // A plain integer, so moving the clock and reading it must not overlap;
    // CaptureCore::advance_us does both under its mutex.
    uint64_t virtual_us = 0;

    uint64_t now_us() const {
        if (!real_time) return virtual_us;
        const auto since = std::chrono::steady_clock::now().time_since_epoch();
        return static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(since).count());
    }
};

class TestSource final : public CaptureSource {
public:
    TestSource(std::shared_ptr<TestClock> clock, const Format& format)
        : clock_(std::move(clock)), format_(format) {}

    void start() override {
        running_ = true;
        // Frames due are counted from this moment, so counted_ restarts with it. delivered_ is
        // left alone, so the signal carries on where reading left off.
        started_us_ = clock_->now_us();
        counted_ = 0;
    }
    void stop() override { running_ = false; }
    uint32_t available() override {
        if (!running_) return 0;
        const uint64_t elapsed = clock_->now_us() - started_us_;
        // Computed from the whole time since the start, so fractions of a frame are not lost
        // between calls. At 44100 Hz, 10000 us give 441 frames; if 400 have been read, 41 are
        // available.
        const uint64_t captured = elapsed * format_.rate / 1'000'000;
        return static_cast<uint32_t>(std::min<uint64_t>(captured - counted_, UINT32_MAX));
    }
    void read(uint8_t* out, uint32_t frames) override {
        // The clamp keeps counted_ from passing the number captured, which would wrap the unsigned
        // subtraction in available(). A stopped source copies nothing.
        frames = std::min(frames, available());
        const uint32_t block = format_.block_align();
        for (uint32_t i = 0; i < frames; ++i)
            test_capture_frame(format_, delivered_ + i, out + size_t{i} * block);
        delivered_ += frames;
        counted_ += frames;
    }

private:
    std::shared_ptr<TestClock> clock_;
    const Format format_;
    bool running_ = false;
    uint64_t started_us_ = 0;
    uint64_t counted_ = 0;    // read since the last start
    uint64_t delivered_ = 0;  // the signal's next frame, across stops
};

class TestDriver final : public CaptureDriver {
public:
    TestDriver(uint32_t min_rate, uint32_t max_rate, bool real_time)
        : min_rate_(min_rate), max_rate_(max_rate) {
        clock_->real_time = real_time;
    }

    // The buffer size has no influence here, as a source stores no samples and so cannot overflow.
    std::unique_ptr<CaptureSource> open(const Format& format, uint32_t, HRESULT* result,
                                        std::string* why) override {
        if (format.rate < min_rate_ || format.rate > max_rate_) {
            *result = DSERR_BADFORMAT;
            if (why)
                *why = "the test device captures " + std::to_string(min_rate_) + ".." +
                       std::to_string(max_rate_) + " Hz";
            return nullptr;
        }
        *result = DS_OK;
        return std::make_unique<TestSource>(clock_, format);
    }
    void advance_us(uint64_t us) override { clock_->virtual_us += us; }
    DWORD formats() const override {
        DWORD all = 0;
        const struct {
            uint32_t rate;
            DWORD flags;
        } rates[] = {
            {11025, 0xF}, {22050, 0xF0}, {44100, 0xF00}, {48000, 0xF000}, {96000, 0xF0000}};
        for (const auto& r : rates) {
            // A rate adds its flags only when the device's range includes it: with 8000..44100 the
            // first three rows count, giving 0xFFF.
            if (r.rate >= min_rate_ && r.rate <= max_rate_) all |= r.flags;
        }
        return all;
    }
    DWORD channels() const override { return 2; }

private:
    const uint32_t min_rate_;
    const uint32_t max_rate_;
    std::shared_ptr<TestClock> clock_ = std::make_shared<TestClock>();
};

}  // namespace

std::shared_ptr<CaptureDriver> make_test_capture_driver(uint32_t min_rate, uint32_t max_rate,
                                                        bool real_time) {
    return std::make_shared<TestDriver>(min_rate, max_rate, real_time);
}

// Channels start at different offsets and climb by different steps, and each value wraps at its
// sample width. In 16 bits, frame 1 holds 1 * 3 * 97 = 291 on the first channel and 1 * 5 * 97 +
// 0x4000 = 16869 on the second.
void test_capture_frame(const Format& format, uint64_t n, uint8_t* out) {
    for (uint32_t c = 0; c < format.channels; ++c) {
        const uint64_t step = 3 + 2 * c;
        if (format.coding == Coding::ieee_float) {
            const auto v = static_cast<uint16_t>(n * step * 97 + 0x4000 * c);
            // Maps 0..65535 onto -1.0 up to just below 1.0.
            const float f = (static_cast<float>(v) - 32768.0f) / 32768.0f;
            std::memcpy(out + 4 * c, &f, 4);
        } else if (format.bits == 24 || format.bits == 32) {
            // Writes the top bytes of a 32-bit value, lowest first, so 24-bit samples drop the low
            // byte. Frame 1 of the first channel is 0x00012423, stored in 24 bits as 24 01 00 in
            // hexadecimal.
            const auto v = static_cast<uint32_t>(n * step * 24929 + 0x40000000u * c);
            const uint32_t bytes = format.bits / 8;
            for (uint32_t b = 0; b < bytes; ++b)
                out[bytes * c + b] = static_cast<uint8_t>(v >> (8 * (b + 4 - bytes)));
        } else if (format.bits == 8) {
            out[c] = static_cast<uint8_t>(n * step + 0x40 * c);
        } else {
            const auto v = static_cast<uint16_t>(n * step * 97 + 0x4000 * c);
            std::memcpy(out + 2 * c, &v, 2);  // little-endian, as the buffer holds it
        }
    }
}

}  // namespace dsound
