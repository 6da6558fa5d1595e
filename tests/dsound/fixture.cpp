/*
 * Records what a device asks of its renderer, and fills buffers with a byte. The renderer adds one
 * record to the test's RendererLog for each voice it makes, and keeps the latest device-wide
 * settings there too. Voices write to the same log, even from their destructors, so the log must
 * outlive them.
 */
#include "fixture.h"

#include <algorithm>
#include <cstring>

namespace dsound_test {

namespace {

class RecordingVoice final : public dsound::Voice {
public:
    // Keeps an index, not a pointer to the record, because push_back in create_voice can move the
    // records.
    RecordingVoice(RendererLog& log, size_t index) : log_(log), index_(index) {}
    // The record stays in the vector, so other voices' indexes hold and its counts can still be
    // read.
    ~RecordingVoice() override { log_.voices[index_].alive = false; }
    void set_params(const dsound::VoiceParams& params) override {
        log_.voices[index_].params = params;
        ++log_.voices[index_].set_params;
    }
    void flush() override { ++log_.voices[index_].flushes; }

private:
    RendererLog& log_;
    size_t index_;
};

class RecordingRenderer final : public dsound::Renderer {
public:
    explicit RecordingRenderer(RendererLog& log) : log_(log) {}
    void set_device_lock(std::recursive_mutex& lock) override { log_.device_lock = &lock; }
    std::unique_ptr<dsound::Voice> create_voice(dsound::Stream& stream,
                                                const dsound::VoiceParams& params) override {
        const auto live = std::count_if(log_.voices.begin(), log_.voices.end(),
                                        [](const RendererLog::VoiceRecord& v) { return v.alive; });
        // Dead records do not count: with a limit of 2, releasing one of two voices makes room for
        // another.
        if (static_cast<size_t>(live) >= log_.voice_limit) return nullptr;
        // The creation parameters are stored without counting as a set_params call.
        log_.voices.push_back({&stream, params, 0, 0, true});
        return std::make_unique<RecordingVoice>(log_, log_.voices.size() - 1);
    }
    void set_listener(const dsound::ListenerParams& listener) override {
        log_.listener = listener;
        ++log_.set_listener;
    }
    void set_environment(const dsound::Eax3Listener& environment) override {
        log_.environment = environment;
        ++log_.set_environment;
    }
    std::string set_speaker_config(DWORD config) override {
        log_.speaker_config = config;
        return {};
    }
    std::string set_output_format(const dsound::Format& format) override {
        log_.output = format;
        return {};
    }
    void set_output_volume(LONG volume) override { log_.output_volume = volume; }
    void advance(uint32_t) override {}

private:
    RendererLog& log_;
};

}  // namespace

std::unique_ptr<dsound::Renderer> make_recording_renderer(RendererLog& log) {
    return std::make_unique<RecordingRenderer>(log);
}

void DeviceTest::fill(IDirectSoundBuffer* buffer, uint8_t value) {
    void* p1 = nullptr;
    DWORD n1 = 0;
    void* p2 = nullptr;
    DWORD n2 = 0;
    // The flag makes the size of 0 irrelevant. A lock from offset 0 does not wrap, so the first
    // region is the whole buffer.
    ASSERT_EQ(buffer->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
    std::memset(p1, value, n1);
    ASSERT_EQ(buffer->Unlock(p1, n1, p2, n2), DS_OK);
}

}  // namespace dsound_test
