// The fixtures of the sample handle tests: the software provider active, and a voice whose data
// has been heard and notified while its silence still plays.
#pragma once

#include <cstring>
#include <vector>

#include "tests/module/fixture.h"

namespace ztest {

class SampleOps : public ActiveSoftwareTest {
protected:
    bool buffer_playing(H3DSAMPLE s) { return (buffer_status(sw, s) & DSBSTATUS_PLAYING) != 0; }

    DWORD play_cursor(H3DSAMPLE s) {
        IDirectSoundBuffer* b = buffer(sw, s);
        DWORD play = 0xFFFFFFFF;
        DWORD write = 0;
        if (b != nullptr) b->GetCurrentPosition(&play, &write);
        return play;
    }
};

// What a primed buffer should hold: the data from `from` on, then the silence byte.
inline std::vector<uint8_t> primed(const std::vector<uint8_t>& data, uint32_t from,
                                   uint8_t silence) {
    std::vector<uint8_t> bytes(kBufferBytes, silence);
    const uint32_t n = std::min<uint32_t>(kBufferBytes, static_cast<uint32_t>(data.size()) - from);
    std::memcpy(bytes.data(), data.data() + from, n);
    return bytes;
}

// Index of the first differing byte, or -1.
inline long first_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) return 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) return static_cast<long>(i);
    }
    return -1;
}

// A voice in 0x104: its data heard and its callback told, its silence still playing.
class NotifiedVoice : public SampleOps {
protected:
    void SetUp() override {
        SampleOps::SetUp();
        if (HasFatalFailure()) return;
        s_ = voice_with(sw, data_);
        ASSERT_NE(s_, nullptr);
        sw.Z3D_set_3D_EOS(eos_.user(), s_, &EosRecorder::callback);
        sw.Z3D_start_3D_sample(s_);
        advance(100);
        ASSERT_EQ(eos_.values.size(), 1u) << "the end-time notice";
        ASSERT_EQ(eos_.values[0], eos_.user());
        ASSERT_EQ(sw.Z3D_active_3D_sample_count(), 0) << "0x104 is not counted";
        ASSERT_EQ(sw.Z3D_3D_sample_status(s_), kDone) << "0x104 past its end time reads done";
        ASSERT_TRUE(buffer_playing(s_)) << "the silence still plays";
    }

    std::vector<uint8_t> data_ = pcm_bytes(900);
    EosRecorder eos_;
    H3DSAMPLE s_ = nullptr;
};

}  // namespace ztest
