/*
 * Wraps a capture driver so that calls to the sources it opens stop reaching the real ones once
 * the process is ending. A GatedDriver puts a GatedSource around each source it opens, and both
 * consult one process-wide Gate. Calls hold the gate's lock shared, so they do not block one
 * another; close_capture_gate takes it exclusively, so it waits for those under way and later ones
 * see the gate closed.
 */
#include "dsound/winelib/gated_capture.h"

#include <cstring>
#include <shared_mutex>

namespace dsound {

namespace {

// Lock order: a capture object's lock, then the gate. Made once and never destroyed: it is
// closed at process detach, after static objects may be gone.
struct Gate {
    std::shared_mutex mutex;
    // Read under the shared lock and written under the exclusive one, so it needs no atomic.
    // Nothing sets it back to false.
    bool closed = false;
};

Gate& gate() {
    static auto* g = new Gate;
    return *g;
}

class GatedSource final : public CaptureSource {
public:
    GatedSource(std::unique_ptr<CaptureSource> inner, const Format& format)
        : inner_(std::move(inner)), format_(format) {}
    ~GatedSource() override {
        std::shared_lock hold(gate().mutex);
        if (gate().closed) {
            (void)inner_.release();  // the process ends: its device stays
        } else {
            // Destroyed here and not left to the member's own destructor, which would run after
            // `hold` has released the gate.
            inner_.reset();
        }
    }

    void start() override {
        std::shared_lock hold(gate().mutex);
        if (!gate().closed) inner_->start();
    }
    void stop() override {
        std::shared_lock hold(gate().mutex);
        if (!gate().closed) inner_->stop();
    }
    uint32_t available() override {
        std::shared_lock hold(gate().mutex);
        return gate().closed ? 0 : inner_->available();
    }
    void read(uint8_t* out, uint32_t frames) override {
        std::shared_lock hold(gate().mutex);
        if (!gate().closed) {
            inner_->read(out, frames);
            return;
        }
        // Closed since available() was asked: silence where the frames would have been.
        std::memset(out, format_.bits == 8 ? 0x80 : 0, size_t{frames} * format_.block_align());
    }

private:
    std::unique_ptr<CaptureSource> inner_;
    const Format format_;
};

class GatedDriver final : public CaptureDriver {
public:
    explicit GatedDriver(std::shared_ptr<CaptureDriver> inner) : inner_(std::move(inner)) {}

    std::unique_ptr<CaptureSource> open(const Format& format, uint32_t buffer_frames,
                                        HRESULT* result, std::string* why) override {
        // Held while the device opens, so the gate cannot close halfway through.
        std::shared_lock hold(gate().mutex);
        if (gate().closed) {
            *result = DSERR_NODRIVER;
            if (why) *why = "the process is ending";
            return nullptr;
        }
        auto source = inner_->open(format, buffer_frames, result, why);
        // `result` and `why` are left as the inner driver set them.
        if (!source) return nullptr;
        return std::make_unique<GatedSource>(std::move(source), format);
    }
    void advance_us(uint64_t us) override { inner_->advance_us(us); }
    DWORD formats() const override { return inner_->formats(); }
    DWORD channels() const override { return inner_->channels(); }

private:
    std::shared_ptr<CaptureDriver> inner_;
};

}  // namespace

std::shared_ptr<CaptureDriver> gate_capture_driver(std::shared_ptr<CaptureDriver> inner) {
    return std::make_shared<GatedDriver>(std::move(inner));
}

void close_capture_gate() {
    // The calling thread must not be inside a gated call: it would wait for its own shared lock.
    std::unique_lock hold(gate().mutex);
    gate().closed = true;
}

}  // namespace dsound
