// Cursors advance by device time x frequency; nothing is heard. The fraction of a frame left over
// from each advance is carried, so no amount of small steps drifts from one large one.
#include <algorithm>
#include <vector>

#include "dsound/renderer.h"
#include "dsound/stream.h"

namespace dsound {

namespace {

constexpr uint32_t kLeadMs = 10;

class NullRenderer;

class NullVoice final : public Voice {
public:
    NullVoice(std::vector<NullVoice*>& voices, Stream& stream, const VoiceParams& params)
        : voices_(voices), stream_(stream), frequency_(params.frequency) {
        voices_.push_back(this);
    }
    ~NullVoice() override { std::erase(voices_, this); }

    void set_params(const VoiceParams& params) override { frequency_ = params.frequency; }
    void flush() override { carry_ = 0; }

    void advance(uint32_t ms) {
        if (!stream_.playing()) {
            carry_ = 0;
            return;
        }
        const uint32_t block = std::max<uint32_t>(1, stream_.format().block_align());
        const uint64_t scaled = carry_ + uint64_t{ms} * frequency_;
        carry_ = scaled % 1000;
        uint64_t due = scaled / 1000 * block;
        // Play what is due, taking data as the output needs it; a stream that gives nothing
        // (a stall, a one-shot end) leaves the rest of the time silent.
        while (due > 0 && stream_.playing()) {
            const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(due, UINT32_MAX));
            if (stream_.queued() < want) stream_.feed(nullptr, want - stream_.queued());
            const uint32_t step = std::min(want, stream_.queued());
            if (step == 0) break;
            stream_.consume(step);
            due -= step;
        }
        if (!stream_.playing()) return;
        const uint32_t lead = bytes_for_ms(kLeadMs, frequency_, block);
        if (stream_.queued() < lead) stream_.feed(nullptr, lead - stream_.queued());
    }

private:
    std::vector<NullVoice*>& voices_;
    Stream& stream_;
    DWORD frequency_;
    uint64_t carry_ = 0;
};

class NullRenderer final : public Renderer {
public:
    std::unique_ptr<Voice> create_voice(Stream& stream, const VoiceParams& params) override {
        return std::make_unique<NullVoice>(voices_, stream, params);
    }
    // Nothing is placed or heard, so placement and output settings change nothing here.
    void set_listener(const ListenerParams&) override {}
    std::string set_speaker_config(DWORD) override { return {}; }
    std::string set_output_format(const Format&) override { return {}; }
    void set_output_volume(LONG) override {}

    void advance(uint32_t ms) override {
        for (NullVoice* voice : voices_)
            voice->advance(ms);
    }

private:
    std::vector<NullVoice*> voices_;
};

}  // namespace

std::unique_ptr<Renderer> make_null_renderer() {
    return std::make_unique<NullRenderer>();
}

}  // namespace dsound
