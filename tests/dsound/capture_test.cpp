// Capture buffers through their COM interfaces, filled by the test capture device's generated
// signal in virtual time: cursors, the data, Lock, notifications, Start and Stop, refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "dsound/capture.h"
#include "dsound/capture_source.h"
#include "dsound/event_signal.h"
#include "platform/notify_event.h"
#include "tests/dsound/wave_format.h"

namespace dsound_test {
namespace {

// Drives capture buffers with a generated signal and a clock that the tests move by hand, so
// cursor positions, ring contents and event order can be checked exactly. The fixture opens a
// device, keeps the buffers it creates until teardown, and shares one event log with the device. A
// typical test creates a buffer, starts it, calls advance, and compares the ring with a copy
// rebuilt frame by frame by expected. Data reaches the ring in whole 10 ms periods, except that
// stopping or filling a buffer also takes in the remainder. The last test swaps the hand-moved
// clock for real time and a second thread.
struct SignalLog final : dsound::EventSignal {
    std::vector<HANDLE> order;
    // Records the handle without using it as an event, which is what lets the tests pass small
    // made-up numbers and read back the exact order of signals.
    void signal(HANDLE event) override { order.push_back(event); }
};

// Makes a distinct fake handle from a number. It must not be 0, since that is a null handle and
// SetNotificationPositions refuses one.
HANDLE handle(int n) {
    return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(n));
}

// A description that points at its own format member. A copy keeps pointing at the format of the
// object it was copied from, so the source must outlive the copy's use; create(d) meets this
// because the caller's d lives through the call.
struct CaptureDesc {
    WAVEFORMATEX format = pcm(22050, 1, 16);
    // Zeroing first leaves the reserved field, the effect count and the effect pointer empty, so a
    // plain description asks for no effects.
    DSCBUFFERDESC desc{};
    CaptureDesc(DWORD bytes, DWORD flags = 0) {
        desc.dwSize = sizeof desc;
        desc.dwFlags = flags;
        desc.dwBufferBytes = bytes;
        desc.lpwfxFormat = &format;
    }
};

class Capture : public ::testing::Test {
protected:
    void SetUp() override { open(true); }
    void TearDown() override {
        // Buffers made through try_create are released here, so a test must not release them
        // itself. Extra interfaces obtained by QueryInterface are counted separately and stay the
        // test's to release.
        for (auto* b : buffers)
            b->Release();
        buffers.clear();
        device.reset();
    }

    // Can be called again inside a test to swap in a device of the other version. The signal log
    // is carried over, because it belongs to the fixture.
    void open(bool version8) {
        dsound::CaptureConfig config;
        config.driver = dsound::make_test_capture_driver();
        config.events = signals;
        device = dsound::CaptureDevice::create(std::move(config), version8);
        ASSERT_NE(device, nullptr);
    }

    HRESULT try_create(const DSCBUFFERDESC* desc, IDirectSoundCaptureBuffer** out) {
        const HRESULT r = device->capture()->CreateCaptureBuffer(desc, out, nullptr);
        // Just the successes are kept, as a refused call leaves nothing to release.
        if (r == DS_OK) buffers.push_back(*out);
        return r;
    }

    // Returns null if creation failed, since EXPECT_EQ lets the test continue.
    IDirectSoundCaptureBuffer* create(CaptureDesc d) {
        IDirectSoundCaptureBuffer* b = nullptr;
        EXPECT_EQ(try_create(&d.desc, &b), DS_OK);
        return b;
    }

    static std::pair<DWORD, DWORD> cursors(IDirectSoundCaptureBuffer* b) {
        // Seeds both values with 99, so a call that reports success without writing them doesn't
        // pass for a cursor at 0.
        DWORD capture = 99, read = 99;
        EXPECT_EQ(b->GetCurrentPosition(&capture, &read), DS_OK);
        return {capture, read};
    }

    static DWORD status(IDirectSoundCaptureBuffer* b) {
        DWORD s = 99;
        EXPECT_EQ(b->GetStatus(&s), DS_OK);
        return s;
    }

    // The whole ring, read through Lock and Unlock.
    static std::vector<uint8_t> contents(IDirectSoundCaptureBuffer* b) {
        DSCBCAPS caps{};
        caps.dwSize = sizeof caps;
        EXPECT_EQ(b->GetCaps(&caps), DS_OK);
        void* p1 = nullptr;
        DWORD n1 = 0;
        // The flag makes the byte count of 0 irrelevant, and starting at offset 0 means the region
        // can't wrap, so no second pointer is needed.
        EXPECT_EQ(b->Lock(0, 0, &p1, &n1, nullptr, nullptr, DSCBLOCK_ENTIREBUFFER), DS_OK);
        std::vector<uint8_t> out(static_cast<uint8_t*>(p1), static_cast<uint8_t*>(p1) + n1);
        EXPECT_EQ(b->Unlock(p1, n1, nullptr, 0), DS_OK);
        return out;
    }

    // The ring as it must be once frames [0, frames) of the signal went in from its start.
    static std::vector<uint8_t> expected(const WAVEFORMATEX& w, DWORD size, uint64_t frames) {
        dsound::Format f{w.nSamplesPerSec, w.nChannels, w.wBitsPerSample};
        // 32-bit integer and 32-bit float samples agree in rate, channels and bits, so the coding
        // has to be set from the format tag.
        if (w.wFormatTag == WAVE_FORMAT_IEEE_FLOAT) f.coding = dsound::Coding::ieee_float;
        // Parts not yet reached must hold silence, which is 0x80 for unsigned 8-bit samples and 0
        // otherwise.
        std::vector<uint8_t> ring(size, w.wBitsPerSample == 8 ? 0x80 : 0);
        const uint32_t block = w.nBlockAlign;
        for (uint64_t n = 0; n < frames; ++n)
            dsound::test_capture_frame(f, n, ring.data() + (n * block) % size);
        return ring;
    }

    std::shared_ptr<SignalLog> signals = std::make_shared<SignalLog>();
    std::unique_ptr<dsound::CaptureDevice> device;
    std::vector<IDirectSoundCaptureBuffer*> buffers;
};

TEST_F(Capture, CursorsMoveWithTheClockInPeriodsAndStandStillWhenStopped) {
    // 22050 Hz 16-bit mono, 1 s; data is taken in in periods of 10 ms (220 frames).
    IDirectSoundCaptureBuffer* b = create(CaptureDesc(44100));
    EXPECT_EQ(cursors(b), std::make_pair(DWORD{0}, DWORD{0}));
    device->advance(30);
    EXPECT_EQ(cursors(b), std::make_pair(DWORD{0}, DWORD{0})) << "moved before Start";

    ASSERT_EQ(b->Start(DSCBSTART_LOOPING), DS_OK);
    EXPECT_EQ(status(b), DSCBSTATUS_CAPTURING | DSCBSTATUS_LOOPING);
    device->advance(25);  // 551 frames captured, two periods (440 frames) read
    // The capture cursor follows elapsed time: 22050 * 0.025 is 551.25, cut to 551 frames or 1102
    // bytes. The read cursor moves by finished periods, 2 * 220 frames or 880 bytes.
    EXPECT_EQ(cursors(b), std::make_pair(DWORD{1102}, DWORD{880}));
    device->advance(5);
    EXPECT_EQ(cursors(b), std::make_pair(DWORD{1322}, DWORD{1320})) << "30 ms: 661 frames";
    device->advance(1);  // 683 frames
    EXPECT_EQ(cursors(b), std::make_pair(DWORD{1366}, DWORD{1320}));

    // Stop takes in what was captured, partial period and all, and the cursors stand.
    ASSERT_EQ(b->Stop(), DS_OK);
    EXPECT_EQ(status(b), 0u);
    EXPECT_EQ(cursors(b), std::make_pair(DWORD{1366}, DWORD{1366}));
    device->advance(100);
    EXPECT_EQ(cursors(b), std::make_pair(DWORD{1366}, DWORD{1366}));
    // All 683 frames must be in the ring, the 23 beyond the third period included, since Stop took
    // them in.
    EXPECT_EQ(contents(b), expected(pcm(22050, 1, 16), 44100, 683));

    // Start again: on from where it stood, the signal going on, the time stopped not in it.
    ASSERT_EQ(b->Start(0), DS_OK);
    EXPECT_EQ(status(b), DSCBSTATUS_CAPTURING);
    device->advance(20);
    // The new run counts its periods from the restart: 20 ms gives two of 220 frames, 880 bytes
    // past the old position of 1366.
    EXPECT_EQ(cursors(b).second, 1366u + 880u);
    // The signal continues at frame 683 with no gap for the 100 ms spent stopped. The 441st frame
    // of this run is captured but not yet in the ring.
    EXPECT_EQ(contents(b), expected(pcm(22050, 1, 16), 44100, 683 + 440));
}

TEST_F(Capture, LoopingWrapsAndOneShotStopsAtTheEnd) {
    // 100 ms rings: 2205 frames.
    const WAVEFORMATEX mono = pcm(22050, 1, 16);
    IDirectSoundCaptureBuffer* looping = create(CaptureDesc(4410));
    IDirectSoundCaptureBuffer* once = create(CaptureDesc(4410));
    ASSERT_EQ(looping->Start(DSCBSTART_LOOPING), DS_OK);
    ASSERT_EQ(once->Start(0), DS_OK);
    device->advance(150);  // 3307 frames captured, 15 periods (3300 frames) read

    // 3300 frames are 6600 bytes, one full pass of 4410 and 2190 more.
    EXPECT_EQ(cursors(looping).second, (3300u * 2) % 4410);
    EXPECT_EQ(status(looping), DSCBSTATUS_CAPTURING | DSCBSTATUS_LOOPING);
    EXPECT_EQ(contents(looping), expected(mono, 4410, 3300));

    EXPECT_EQ(status(once), 0u) << "a buffer that does not loop stops when it is full";
    // The end of the ring is the same place as its start, so a full buffer reports 0 and not 4410.
    EXPECT_EQ(cursors(once), std::make_pair(DWORD{0}, DWORD{0}));
    EXPECT_EQ(contents(once), expected(mono, 4410, 2205));

    // A capturing buffer's Start changes only whether it loops.
    ASSERT_EQ(looping->Start(0), DS_OK);
    EXPECT_EQ(status(looping), DSCBSTATUS_CAPTURING);
    device->advance(100);
    EXPECT_EQ(status(looping), 0u) << "stopped at the end of the ring";
    // Two full passes are 4410 frames, so the ring must hold the second pass alone, frames 2205 to
    // 4409.
    EXPECT_EQ(contents(looping), expected(mono, 4410, 4410));
}

TEST_F(Capture, TheDataIsTheSignalInEveryFormat) {
    struct Case {
        DWORD rate;
        WORD channels;
        WORD bits;
        WORD tag = WAVE_FORMAT_PCM;
    };
    const Case cases[] = {{8000, 1, 8},   {11025, 2, 8},  {22050, 1, 16},
                          {32000, 2, 16}, {44100, 2, 16}, {48000, 1, 16},
                          {48000, 2, 8},  {96000, 2, 16}, {44100, 2, 32, WAVE_FORMAT_IEEE_FLOAT},
                          {48000, 2, 24}, {44100, 1, 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz " << c.channels << " ch " << c.bits);
        // The rates divide by 5, so the ring is a whole number of frames: 11025 / 5 is 2205. At
        // 200 ms it is four times the recorded length, so nothing wraps.
        CaptureDesc d(c.rate / 5 * c.channels * c.bits / 8);  // 200 ms
        d.format = pcm(c.rate, c.channels, c.bits);
        // Set after pcm, which builds a PCM record; the float case differs from it by this tag.
        d.format.wFormatTag = c.tag;
        IDirectSoundCaptureBuffer* b = create(d);
        ASSERT_NE(b, nullptr);
        WAVEFORMATEX got{};
        DWORD written = 0;
        ASSERT_EQ(b->GetFormat(&got, sizeof got, &written), DS_OK);
        EXPECT_EQ(written, sizeof(WAVEFORMATEX));
        EXPECT_EQ(std::memcmp(&got, &d.format, sizeof got), 0);
        ASSERT_EQ(b->Start(DSCBSTART_LOOPING), DS_OK);
        device->advance(50);
        ASSERT_EQ(b->Stop(), DS_OK);
        // Whole frames in 50 ms: 11025 Hz gives 551.25, cut to 551. The count isn't rounded to
        // periods because Stop has taken in the partial one.
        const uint64_t frames = uint64_t{c.rate} * 50 / 1000;
        EXPECT_EQ(cursors(b).second, frames * d.format.nBlockAlign);
        EXPECT_EQ(contents(b), expected(d.format, d.desc.dwBufferBytes, frames));
    }
}

TEST_F(Capture, CreationRefusesAsWindows) {
    struct Case {
        const char* what;
        void (*change)(CaptureDesc&);
        HRESULT result;
    };
    // As with playback buffers, contradictory fields give DSERR_INVALIDPARAM and consistent but
    // unsupported formats give DSERR_BADFORMAT. The shorter size, 16 bytes plus a pointer, ends
    // after the format pointer and so has no effect fields.
    const Case cases[] = {
        {"valid", [](CaptureDesc&) {}, DS_OK},
        {"DirectX 7 size", [](CaptureDesc& d) { d.desc.dwSize = 16 + sizeof(void*); }, DS_OK},
        {"size 0", [](CaptureDesc& d) { d.desc.dwSize = 0; }, DSERR_INVALIDPARAM},
        {"no bytes", [](CaptureDesc& d) { d.desc.dwBufferBytes = 0; }, DSERR_INVALIDPARAM},
        {"less than a block", [](CaptureDesc& d) { d.desc.dwBufferBytes = 1; }, DSERR_INVALIDPARAM},
        {"no format", [](CaptureDesc& d) { d.desc.lpwfxFormat = nullptr; }, DSERR_INVALIDPARAM},
        {"unknown flag", [](CaptureDesc& d) { d.desc.dwFlags = 0x4; }, DSERR_INVALIDPARAM},
        {"12 bits", [](CaptureDesc& d) { d.format.wBitsPerSample = 12; }, DSERR_INVALIDPARAM},
        {"no channels", [](CaptureDesc& d) { d.format = pcm(22050, 0, 16); }, DSERR_INVALIDPARAM},
        {"float",
         [](CaptureDesc& d) {
             d.format = pcm(22050, 1, 32);
             d.format.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
         },
         DS_OK},
        {"64-bit float",
         [](CaptureDesc& d) {
             d.format = pcm(22050, 1, 64);
             d.format.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
         },
         DSERR_BADFORMAT},
        {"24 bits", [](CaptureDesc& d) { d.format = pcm(22050, 1, 24); }, DS_OK},
        {"32 bits", [](CaptureDesc& d) { d.format = pcm(22050, 1, 32); }, DS_OK},
        {"A-law",
         [](CaptureDesc& d) {
             d.format = pcm(8000, 1, 8);
             d.format.wFormatTag = WAVE_FORMAT_ALAW;
         },
         DSERR_BADFORMAT},
        {"4000 Hz (below the device)", [](CaptureDesc& d) { d.format = pcm(4000, 1, 16); },
         DSERR_BADFORMAT},
        {"192000 Hz (above the device)", [](CaptureDesc& d) { d.format = pcm(192000, 1, 16); },
         DSERR_BADFORMAT},
        {"effects without CTRLFX", [](CaptureDesc& d) { d.desc.dwFXCount = 1; },
         DSERR_INVALIDPARAM},
        {"CTRLFX", [](CaptureDesc& d) { d.desc.dwFlags = DSCBCAPS_CTRLFX; }, DS_OK},
        {"CTRLFX on a DirectX 7 description",
         [](CaptureDesc& d) {
             d.desc.dwFlags = DSCBCAPS_CTRLFX;
             // The flag is accepted at full size in the row above; this shorter description has no
             // place for the effect count and list that go with it.
             d.desc.dwSize = 16 + sizeof(void*);
         },
         DSERR_INVALIDPARAM},
        {"an effect",
         [](CaptureDesc& d) {
             // Static because desc keeps its address after this function returns and the creation
             // call reads it later; an ordinary local would be gone by then.
             static DSCEFFECTDESC effect{};
             effect.dwSize = sizeof effect;
             d.desc.dwFlags = DSCBCAPS_CTRLFX;
             // The flag, count, pointer and entry size all agree, so what is left to refuse is the
             // effect itself.
             d.desc.dwFXCount = 1;
             d.desc.lpDSCFXDesc = &effect;
         },
         DSERR_FXUNAVAILABLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CaptureDesc d(4410);
        c.change(d);
        // A non-null junk value, so the check below shows that a refusal clears the output.
        auto* b = reinterpret_cast<IDirectSoundCaptureBuffer*>(uintptr_t{8});
        EXPECT_EQ(try_create(&d.desc, &b), c.result);
        if (c.result != DS_OK) {
            EXPECT_EQ(b, nullptr);
        }
    }
    CaptureDesc d(4410);
    IDirectSoundCaptureBuffer* b = nullptr;
    EXPECT_EQ(try_create(nullptr, &b), DSERR_INVALIDPARAM);
    EXPECT_EQ(device->capture()->CreateCaptureBuffer(&d.desc, nullptr, nullptr),
              DSERR_INVALIDPARAM);
    // Not a COM object at all, merely a non-null pointer, so the refusal has to come before any
    // call through it.
    auto* outer = reinterpret_cast<IUnknown*>(&d);
    EXPECT_EQ(device->capture()->CreateCaptureBuffer(&d.desc, &b, outer), DSERR_NOAGGREGATION);
    EXPECT_EQ(b, nullptr);
}

TEST_F(Capture, CtrlFxNeedsTheVersion8Object) {
    open(false);
    CaptureDesc d(4410, DSCBCAPS_CTRLFX);
    IDirectSoundCaptureBuffer* b = nullptr;
    EXPECT_EQ(try_create(&d.desc, &b), DSERR_INVALIDPARAM);
    // The same description passes once the flag is gone, which pins the refusal above on the flag
    // and not on the older object.
    d.desc.dwFlags = 0;
    EXPECT_EQ(try_create(&d.desc, &b), DS_OK);
}

TEST_F(Capture, SizesAreWholeBlocksRoundedDown) {
    CaptureDesc d(4411);
    d.format = pcm(22050, 2, 16);
    IDirectSoundCaptureBuffer* b = create(d);
    DSCBCAPS caps{};
    caps.dwSize = sizeof caps;
    ASSERT_EQ(b->GetCaps(&caps), DS_OK);
    // A stereo 16-bit block is 4 bytes, so 4411 holds 1102 blocks, or 4408 bytes, and the last 3
    // are dropped.
    EXPECT_EQ(caps.dwBufferBytes, 4408u);
    EXPECT_EQ(caps.dwFlags, 0u);
    caps.dwSize = sizeof caps - 1;
    EXPECT_EQ(b->GetCaps(&caps), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->GetCaps(nullptr), DSERR_INVALIDPARAM);
}

TEST_F(Capture, LockGivesOneOrTwoRegionsAcrossTheWrap) {
    IDirectSoundCaptureBuffer* b = create(CaptureDesc(4410));
    uint8_t* base = nullptr;
    {
        void* p = nullptr;
        DWORD n = 0;
        ASSERT_EQ(b->Lock(0, 4410, &p, &n, nullptr, nullptr, 0), DS_OK);
        // The ring's address, learned from a lock at offset 0, lets later regions be checked by
        // position. It relies on the ring staying in place between locks.
        base = static_cast<uint8_t*>(p);
        ASSERT_EQ(b->Unlock(p, n, nullptr, 0), DS_OK);
    }
    struct Case {
        DWORD offset, bytes, flags;
        bool second;
        HRESULT result;
        DWORD at1, bytes1, bytes2;  // at1: region1's offset; region2 is at 0 when it has bytes
    };
    // Lengths follow from the 4410-byte end: 200 bytes at 4310 give 100 up to the end and 100 from
    // the start. The entire-buffer flag ignores the byte count but keeps the offset, so 100 gives
    // 4310 and then 100.
    const Case cases[] = {
        {0, 4410, 0, true, DS_OK, 0, 4410, 0},
        {4310, 200, 0, true, DS_OK, 4310, 100, 100},
        {4310, 200, 0, false, DS_OK, 4310, 100, 0},  // no second pointer: up to the end
        {100, 0, DSCBLOCK_ENTIREBUFFER, true, DS_OK, 100, 4310, 100},
        {4410, 10, 0, true, DSERR_INVALIDPARAM, 0, 0, 0},
        {0, 0, 0, true, DSERR_INVALIDPARAM, 0, 0, 0},
        {0, 4411, 0, true, DSERR_INVALIDPARAM, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << " + " << c.bytes << " flags " << c.flags);
        void* p1 = nullptr;
        void* p2 = nullptr;
        DWORD n1 = 0, n2 = 0;
        ASSERT_EQ(b->Lock(c.offset, c.bytes, &p1, &n1, c.second ? &p2 : nullptr, &n2, c.flags),
                  c.result);
        // A refused lock leaves nothing to unlock.
        if (c.result != DS_OK) continue;
        EXPECT_EQ(p1, base + c.at1);
        EXPECT_EQ(n1, c.bytes1);
        EXPECT_EQ(p2, c.bytes2 > 0 ? base : nullptr);
        EXPECT_EQ(n2, c.bytes2);
        EXPECT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
        EXPECT_EQ(b->Unlock(p1, n1, p2, n2), DSERR_INVALIDPARAM) << "unlocked twice";
    }
    void* p = nullptr;
    DWORD n = 0;
    EXPECT_EQ(b->Lock(0, 10, nullptr, &n, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->Lock(0, 10, &p, nullptr, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
    ASSERT_EQ(b->Lock(0, 10, &p, &n, nullptr, nullptr, 0), DS_OK);
    // The two refused unlocks must leave the lock standing, which the correct one after them
    // proves by succeeding.
    EXPECT_EQ(b->Unlock(p, n + 1, nullptr, 0), DSERR_INVALIDPARAM) << "more than was locked";
    EXPECT_EQ(b->Unlock(base + 1, n, nullptr, 0), DSERR_INVALIDPARAM) << "a region never given";
    EXPECT_EQ(b->Unlock(p, n, nullptr, 0), DS_OK);
}

TEST_F(Capture, NotificationsFireWhenTheirByteIsCapturedAndOnStop) {
    IDirectSoundCaptureBuffer* b = create(CaptureDesc(4410));  // 100 ms
    void* out = nullptr;
    ASSERT_EQ(b->QueryInterface(IID_IDirectSoundNotify, &out), DS_OK);
    auto* notify = static_cast<IDirectSoundNotify*>(out);
    // Listed out of ring order on purpose: byte 2204 comes before byte 0, yet the events must
    // follow the order in which the bytes are captured.
    const DSBPOSITIONNOTIFY positions[] = {
        {2204, handle(2)},  // frame 1102: in the sixth period (frames 1100..1319)
        {0, handle(1)},
        {4408, handle(3)},  // the last frame
        {DSBPN_OFFSETSTOP, handle(9)},
    };
    ASSERT_EQ(notify->SetNotificationPositions(4, positions), DS_OK);
    ASSERT_EQ(b->Start(DSCBSTART_LOOPING), DS_OK);
    device->advance(9);
    EXPECT_TRUE(signals->order.empty()) << "nothing taken in before the first period";
    device->advance(1);
    EXPECT_EQ(signals->order, std::vector<HANDLE>{handle(1)});
    device->advance(49);  // 59 ms: five periods in, frames up to 1099
    EXPECT_EQ(signals->order.size(), 1u);
    device->advance(1);
    EXPECT_EQ(signals->order, (std::vector<HANDLE>{handle(1), handle(2)}));
    device->advance(60);  // 120 ms: the ring's end and the start of the second pass
    // By 120 ms twelve periods, 2640 frames, are in. That passes frame 2204, the last of the ring,
    // and then frame 2205, which is byte 0 again, so handle 1 fires a second time after handle 3.
    EXPECT_EQ(signals->order, (std::vector<HANDLE>{handle(1), handle(2), handle(3), handle(1)}));

    EXPECT_EQ(notify->SetNotificationPositions(4, positions), DSERR_INVALIDCALL)
        << "positions are set while stopped";
    ASSERT_EQ(b->Stop(), DS_OK);
    EXPECT_EQ(signals->order.back(), handle(9));
    EXPECT_EQ(signals->order.size(), 5u);
    ASSERT_EQ(b->Stop(), DS_OK);
    EXPECT_EQ(signals->order.size(), 5u) << "a stopped buffer does not stop again";

    // Valid offsets end at 4409, so the ring's size is the first one outside.
    const DSBPOSITIONNOTIFY outside[] = {{4410, handle(4)}};
    EXPECT_EQ(notify->SetNotificationPositions(1, outside), DSERR_INVALIDPARAM);
    const DSBPOSITIONNOTIFY no_event[] = {{0, nullptr}};
    EXPECT_EQ(notify->SetNotificationPositions(1, no_event), DSERR_INVALIDPARAM);
    EXPECT_EQ(notify->SetNotificationPositions(1, nullptr), DSERR_INVALIDPARAM);
    // Setting zero positions is allowed and removes the old ones. The 200 ms run and Stop that
    // follow would otherwise signal both position and stop events.
    EXPECT_EQ(notify->SetNotificationPositions(0, nullptr), DS_OK);
    ASSERT_EQ(b->Start(DSCBSTART_LOOPING), DS_OK);
    device->advance(200);
    ASSERT_EQ(b->Stop(), DS_OK);
    EXPECT_EQ(signals->order.size(), 5u) << "positions cleared";
    notify->Release();
}

TEST_F(Capture, TheEndOfABufferThatDoesNotLoopSignalsItsStopEvents) {
    IDirectSoundCaptureBuffer* b = create(CaptureDesc(4410));
    void* out = nullptr;
    ASSERT_EQ(b->QueryInterface(IID_IDirectSoundNotify, &out), DS_OK);
    auto* notify = static_cast<IDirectSoundNotify*>(out);
    // The stop event is listed first but must be signalled last, after the final frame's event.
    const DSBPOSITIONNOTIFY positions[] = {{DSBPN_OFFSETSTOP, handle(9)}, {4408, handle(3)}};
    ASSERT_EQ(notify->SetNotificationPositions(2, positions), DS_OK);
    ASSERT_EQ(b->Start(0), DS_OK);
    device->advance(99);
    EXPECT_TRUE(signals->order.empty());
    // At 101 ms, ten periods cover just 2200 of the 2205 frames. The last five, byte 4408 among
    // them, are taken in because the buffer is full, without waiting for an eleventh period.
    device->advance(2);
    EXPECT_EQ(signals->order, (std::vector<HANDLE>{handle(3), handle(9)}));
    notify->Release();
}

TEST_F(Capture, BufferAnswersAsWindowsWithoutEffects) {
    CaptureDesc fx(4410, DSCBCAPS_CTRLFX);
    IDirectSoundCaptureBuffer* plain = create(CaptureDesc(4410));
    IDirectSoundCaptureBuffer* with_fx = create(fx);
    void* out = nullptr;
    ASSERT_EQ(plain->QueryInterface(IID_IDirectSoundCaptureBuffer8, &out), DS_OK);
    auto* plain8 = static_cast<IDirectSoundCaptureBuffer8*>(out);
    ASSERT_EQ(with_fx->QueryInterface(IID_IDirectSoundCaptureBuffer8, &out), DS_OK);
    auto* fx8 = static_cast<IDirectSoundCaptureBuffer8*>(out);

    // This call is expected to leave the output alone on failure, unlike creation and
    // QueryInterface, which set it to null; the junk value tells the two apart.
    out = reinterpret_cast<void*>(uintptr_t{8});
    EXPECT_EQ(plain8->GetObjectInPath(GUID_All_Objects, 0, IID_IUnknown, &out),
              DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(fx8->GetObjectInPath(GUID_All_Objects, 0, IID_IUnknown, &out), DSERR_OBJECTNOTFOUND);
    EXPECT_EQ(out, reinterpret_cast<void*>(uintptr_t{8})) << "left alone";
    EXPECT_EQ(fx8->GetObjectInPath(GUID_All_Objects, 0, IID_IUnknown, nullptr), DSERR_INVALIDPARAM);
    DWORD results[1] = {};
    EXPECT_EQ(plain8->GetFXStatus(0, results), DSERR_CONTROLUNAVAIL);
    // The count has to match the number of effects, which is none here, so 0 succeeds and 1 is
    // refused.
    EXPECT_EQ(fx8->GetFXStatus(0, results), DS_OK);
    EXPECT_EQ(fx8->GetFXStatus(1, results), DSERR_INVALIDPARAM) << "it has no effect";
    DSCBCAPS caps{};
    caps.dwSize = sizeof caps;
    ASSERT_EQ(fx8->GetCaps(&caps), DS_OK);
    EXPECT_EQ(caps.dwFlags, DSCBCAPS_CTRLFX);

    CaptureDesc d(4410);
    EXPECT_EQ(plain->Initialize(device->capture(), &d.desc), DSERR_ALREADYINITIALIZED);
    EXPECT_EQ(plain->GetStatus(nullptr), DSERR_INVALIDPARAM);
    EXPECT_EQ(plain->GetCurrentPosition(nullptr, nullptr), DSERR_INVALIDPARAM);
    DWORD read = 99;
    // Either cursor may be left out, but not both.
    EXPECT_EQ(plain->GetCurrentPosition(nullptr, &read), DS_OK);
    EXPECT_EQ(read, 0u);
    DWORD written = 0;
    // A null format with size 0 asks how large the format is, and the answer comes back in
    // written.
    EXPECT_EQ(plain->GetFormat(nullptr, 0, &written), DS_OK);
    EXPECT_EQ(written, sizeof(WAVEFORMATEX));
    WAVEFORMATEX small{};
    EXPECT_EQ(plain->GetFormat(&small, sizeof small - 1, nullptr), DSERR_INVALIDPARAM);
    EXPECT_EQ(plain->QueryInterface(IID_IDirectSoundBuffer, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    plain8->Release();
    fx8->Release();
}

TEST_F(Capture, ObjectAnswersAndAnUninitializedOne) {
    DSCCAPS caps{};
    caps.dwSize = sizeof caps;
    ASSERT_EQ(device->capture()->GetCaps(&caps), DS_OK);
    EXPECT_EQ(caps.dwChannels, 2u);
    // The five rates from 11.025 to 96 kHz, each in mono and stereo at 8 and 16 bits, make twenty
    // flags.
    const DWORD all = WAVE_FORMAT_1M08 | WAVE_FORMAT_1S08 | WAVE_FORMAT_1M16 | WAVE_FORMAT_1S16 |
                      WAVE_FORMAT_2M08 | WAVE_FORMAT_2S08 | WAVE_FORMAT_2M16 | WAVE_FORMAT_2S16 |
                      WAVE_FORMAT_4M08 | WAVE_FORMAT_4S08 | WAVE_FORMAT_4M16 | WAVE_FORMAT_4S16 |
                      WAVE_FORMAT_48M08 | WAVE_FORMAT_48S08 | WAVE_FORMAT_48M16 |
                      WAVE_FORMAT_48S16 | WAVE_FORMAT_96M08 | WAVE_FORMAT_96S08 |
                      WAVE_FORMAT_96M16 | WAVE_FORMAT_96S16;
    EXPECT_EQ(caps.dwFormats, all);
    caps.dwSize = 0;
    EXPECT_EQ(device->capture()->GetCaps(&caps), DSERR_INVALIDPARAM);
    EXPECT_EQ(device->capture()->Initialize(nullptr), DSERR_ALREADYINITIALIZED);
    void* out = nullptr;
    EXPECT_EQ(device->capture()->QueryInterface(IID_IDirectSoundCapture8, &out), DS_OK);
    static_cast<IUnknown*>(out)->Release();
    EXPECT_EQ(device->capture()->QueryInterface(IID_IDirectSound, &out), E_NOINTERFACE);

    int asked = 0;
    // Initialize calls this to choose a driver. It refuses one device on purpose and counts its
    // calls.
    auto maker = [&](const GUID* guid, dsound::CaptureConfig& config) {
        ++asked;
        if (guid != nullptr && *guid == DSDEVID_DefaultPlayback) return DSERR_NODRIVER;
        config.driver = dsound::make_test_capture_driver();
        return DS_OK;
    };
    IDirectSoundCapture* made = dsound::make_uninitialized_capture(maker, true);
    ASSERT_NE(made, nullptr);
    CaptureDesc d(4410);
    IDirectSoundCaptureBuffer* b = nullptr;
    caps.dwSize = sizeof caps;
    EXPECT_EQ(made->CreateCaptureBuffer(&d.desc, &b, nullptr), DSERR_UNINITIALIZED);
    EXPECT_EQ(made->GetCaps(&caps), DSERR_UNINITIALIZED);
    EXPECT_EQ(made->Initialize(&DSDEVID_DefaultPlayback), DSERR_NODRIVER);
    // Succeeds after a failed attempt, so a refused Initialize leaves the object ready to be tried
    // again.
    EXPECT_EQ(made->Initialize(&DSDEVID_DefaultCapture), DS_OK);
    EXPECT_EQ(made->Initialize(nullptr), DSERR_ALREADYINITIALIZED);
    // The third Initialize was refused without asking the maker.
    EXPECT_EQ(asked, 2);
    ASSERT_EQ(made->CreateCaptureBuffer(&d.desc, &b, nullptr), DS_OK);
    // The buffer outlives the object's last reference and still works.
    EXPECT_EQ(made->Release(), 0u);
    EXPECT_EQ(b->Start(DSCBSTART_LOOPING), DS_OK);
    EXPECT_EQ(b->Stop(), DS_OK);
    ASSERT_EQ(b->QueryInterface(IID_IDirectSoundNotify, &out), DS_OK);
    // The notification interface still holds the object, so a count of 0 on this interface doesn't
    // destroy it; the release below does.
    EXPECT_EQ(b->Release(), 0u) << "each interface is counted apart";
    EXPECT_EQ(static_cast<IUnknown*>(out)->Release(), 0u);
}

}  // namespace
}  // namespace dsound_test

namespace dsound_test {
namespace {

// Real time: the capture object's own thread copies the signal in while a client thread calls in
// and a third releases; nothing races (the sanitizer builds run it) and nothing waits forever.
TEST(CaptureRealTime, TheCopyingThreadAndClientCallsShareTheLock) {
    dsound::CaptureConfig config;
    config.driver = dsound::make_test_capture_driver(8000, 96000, true);
    // Turns off the hand-moved clock, so this test waits for real time and never calls advance.
    config.virtual_time = false;
    auto device = dsound::CaptureDevice::create(std::move(config));
    ASSERT_NE(device, nullptr);
    WAVEFORMATEX format = pcm(22050, 1, 16);
    DSCBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwBufferBytes = 4410;
    desc.lpwfxFormat = &format;
    IDirectSoundCaptureBuffer* buffer = nullptr;
    ASSERT_EQ(device->capture()->CreateCaptureBuffer(&desc, &buffer, nullptr), DS_OK);
    void* out = nullptr;
    ASSERT_EQ(buffer->QueryInterface(IID_IDirectSoundNotify, &out), DS_OK);
    auto* notify = static_cast<IDirectSoundNotify*>(out);
    // The notification passes this object's address as the handle, so it must live until the
    // buffer stops capturing; it is declared in the test's own scope and outlasts the releases at
    // the end.
    platform::WaitableEvent half;
    const DSBPOSITIONNOTIFY positions[] = {{2204, &half}};
    ASSERT_EQ(notify->SetNotificationPositions(1, positions), DS_OK);
    ASSERT_EQ(buffer->Start(DSCBSTART_LOOPING), DS_OK);
    // Byte 2204 should arrive after about 60 ms. The long limit allows for a slow machine but
    // still turns a dead thread into a failure instead of a hang.
    EXPECT_TRUE(half.wait_for(std::chrono::seconds(10))) << "the copying thread signalled nothing";

    std::thread client([&] {
        for (int i = 0; i < 200; ++i) {
            DWORD capture = 0, read = 0;
            EXPECT_EQ(buffer->GetCurrentPosition(&capture, &read), DS_OK);
            EXPECT_LT(read, 4410u);
            void* p1 = nullptr;
            void* p2 = nullptr;
            DWORD n1 = 0, n2 = 0;
            // The read cursor is below the ring's size, so it is a valid offset, and 1000 bytes
            // from it may wrap: from 4000 the regions are 410 and 590 bytes.
            EXPECT_EQ(buffer->Lock(read, 1000, &p1, &n1, &p2, &n2, 0), DS_OK);
            EXPECT_EQ(buffer->Unlock(p1, n1, p2, n2), DS_OK);
            // Restarts at i = 49, 99, 149 and 199. The last one ends with Start, so the buffer is
            // still capturing when teardown begins.
            if (i % 50 == 49) {
                EXPECT_EQ(buffer->Stop(), DS_OK);
                EXPECT_EQ(buffer->Start(DSCBSTART_LOOPING), DS_OK);
            }
        }
    });
    // The client thread uses buffer, so it must finish before the references are given up.
    client.join();
    // The capture object goes first, then the buffer while it captures: the copying thread
    // outlives neither.
    device.reset();
    EXPECT_EQ(notify->Release(), 0u);
    EXPECT_EQ(buffer->Release(), 0u);
}

}  // namespace
}  // namespace dsound_test
