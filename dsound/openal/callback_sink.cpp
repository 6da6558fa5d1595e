/*
 * Hands rendered float frames straight to a client's function, together with the rate and channel
 * count that open() accepted. Frames written before a successful open() are dropped.
 */
#include "dsound/openal/sink.h"

namespace dsound {
namespace {

class CallbackSink final : public Sink {
public:
    CallbackSink(FramesCallback frames, void* user) : frames_(frames), user_(user) {}

    bool open(uint32_t rate, uint32_t channels, std::string* error) override {
        if (rate == 0 || channels == 0) {
            if (error) *error = "frames sink: rate and channel count must be positive";
            return false;
        }
        // Stored only after both values passed the check, so a refused open() keeps the earlier
        // format.
        rate_ = rate;
        channels_ = channels;
        return true;
    }

    void write(const float* frames, uint32_t frame_count) override {
        // A channel count of 0 means that no open() has succeeded yet.
        if (channels_ != 0 && frame_count != 0)
            frames_(user_, frames, frame_count, channels_, rate_);
    }

private:
    FramesCallback frames_;
    void* user_;
    uint32_t rate_ = 0;
    uint32_t channels_ = 0;
};

}  // namespace

std::unique_ptr<Sink> make_callback_sink(FramesCallback frames, void* user) {
    return std::make_unique<CallbackSink>(frames, user);
}

}  // namespace dsound
