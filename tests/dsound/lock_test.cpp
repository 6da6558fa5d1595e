// Lock hands out one region, or two across the end of the ring; bad arguments are refused and the
// buffer stays usable; Unlock accepts only what Lock gave.
#include <string>

#include "fixture.h"

namespace dsound_test {
namespace {

// Locks parts of a ring of this size and checks which memory comes back, then tries to unlock it
// with right and wrong arguments. A table covers offsets, sizes and flags, each row on a fresh
// buffer. The single tests cover missing pointers, the write cursor during play and several locks
// at once. Region addresses are judged against the ring's base, which a lock of the entire buffer
// supplies first. The size must equal that of the buffer create() makes by default.
constexpr DWORD kSize = 32768;

// One row: the arguments of Lock and the regions it should give. In failing rows the last three
// fields are not read.
struct LockCase {
    std::string name;
    DWORD offset;
    DWORD bytes;
    DWORD flags;
    HRESULT expected;
    DWORD first_offset;  // where region 1 starts in the ring
    DWORD bytes1;
    DWORD bytes2;  // region 2 always starts at the beginning of the ring
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in place of its raw
// bytes.
void PrintTo(const LockCase& c, std::ostream* os) {
    *os << c.name;
}

class LockRegions : public DeviceTest, public ::testing::WithParamInterface<LockCase> {};

TEST_P(LockRegions, CoverTheBytesAskedOrFail) {
    const LockCase& c = GetParam();
    IDirectSoundBuffer* buffer = create();
    void* base = nullptr;
    DWORD whole = 0;
    // Learns where the ring starts, and unlocks at once so that the lock under test is the only
    // one held.
    ASSERT_EQ(buffer->Lock(0, 0, &base, &whole, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
    ASSERT_EQ(buffer->Unlock(base, whole, nullptr, 0), DS_OK);

    // The four outputs start as junk, so a failing Lock must clear them and not merely leave them.
    void* p1 = reinterpret_cast<void*>(0x1);
    DWORD n1 = 77;
    void* p2 = reinterpret_cast<void*>(0x1);
    DWORD n2 = 77;
    ASSERT_EQ(buffer->Lock(c.offset, c.bytes, &p1, &n1, &p2, &n2, c.flags), c.expected);
    if (c.expected != DS_OK) {
        EXPECT_EQ(p1, nullptr);
        EXPECT_EQ(n1, 0u);
        EXPECT_EQ(p2, nullptr);
        EXPECT_EQ(n2, 0u);
    } else {
        EXPECT_EQ(static_cast<uint8_t*>(p1), static_cast<uint8_t*>(base) + c.first_offset);
        EXPECT_EQ(n1, c.bytes1);
        EXPECT_EQ(n2, c.bytes2);
        // A second region exists only after a wrap, and then begins at the base; otherwise its
        // pointer must be null.
        EXPECT_EQ(p2, c.bytes2 > 0 ? base : nullptr);
        EXPECT_EQ(buffer->Unlock(p1, n1, p2, n2), DS_OK);
    }
    // Whatever happened, the buffer still locks as a whole.
    ASSERT_EQ(buffer->Lock(0, kSize, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(n1, kSize);
    EXPECT_EQ(buffer->Unlock(p1, n1, p2, n2), DS_OK);
    buffer->Release();
}

// across_the_wrap asks for 5000 bytes at 30000: 32768 - 30000 = 2768 fit before the end and the
// other 2232 come from the start. An entire-buffer lock from offset 100 splits the same way, into
// 32668 and 100.
const LockCase kLockCases[] = {
    {"whole_from_zero", 0, kSize, 0, DS_OK, 0, kSize, 0},
    {"half_0", 0, 16384, 0, DS_OK, 0, 16384, 0},
    {"half_1", 16384, 16384, 0, DS_OK, 16384, 16384, 0},
    {"up_to_the_end", 30000, 2768, 0, DS_OK, 30000, 2768, 0},
    {"across_the_wrap", 30000, 5000, 0, DS_OK, 30000, 2768, 2232},
    {"whole_from_the_middle", 16384, kSize, 0, DS_OK, 16384, 16384, 16384},
    {"last_byte_pair", kSize - 2, 2, 0, DS_OK, kSize - 2, 2, 0},
    {"entire_buffer_ignores_bytes", 0, 12, DSBLOCK_ENTIREBUFFER, DS_OK, 0, kSize, 0},
    {"entire_buffer_from_offset", 100, 0, DSBLOCK_ENTIREBUFFER, DS_OK, 100, kSize - 100, 100},
    {"from_write_cursor_stopped", 999, 100, DSBLOCK_FROMWRITECURSOR, DS_OK, 0, 100, 0},
    {"offset_at_the_end", kSize, 2, 0, DSERR_INVALIDPARAM, 0, 0, 0},
    {"offset_far_out", 0xFFFFFFFF, 2, 0, DSERR_INVALIDPARAM, 0, 0, 0},
    {"zero_bytes", 0, 0, 0, DSERR_INVALIDPARAM, 0, 0, 0},
    {"more_than_the_buffer", 0, kSize + 2, 0, DSERR_INVALIDPARAM, 0, 0, 0},
    {"unknown_flag", 0, 2, 0x4, DSERR_INVALIDPARAM, 0, 0, 0},
};

// Row names become test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, LockRegions, ::testing::ValuesIn(kLockCases),
                         [](const auto& info) { return info.param.name; });

TEST_F(DeviceTest, LockWithoutFirstRegionPointersIsRefused) {
    IDirectSoundBuffer* buffer = create();
    void* p = nullptr;
    DWORD n = 0;
    EXPECT_EQ(buffer->Lock(0, 2, nullptr, &n, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->Lock(0, 2, &p, nullptr, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
    // A second pointer without its size is refused, even though this lock would not wrap.
    EXPECT_EQ(buffer->Lock(0, 2, &p, &n, &p, nullptr, 0), DSERR_INVALIDPARAM);
    buffer->Release();
}

TEST_F(DeviceTest, LockWithoutSecondRegionStopsAtTheEnd) {
    IDirectSoundBuffer* buffer = create();
    void* p1 = nullptr;
    DWORD n1 = 0;
    // The same request as across_the_wrap, but with nowhere to report the second region: it
    // succeeds with 2768 bytes and the other 2232 are not locked.
    ASSERT_EQ(buffer->Lock(30000, 5000, &p1, &n1, nullptr, nullptr, 0), DS_OK);
    EXPECT_EQ(n1, 2768u);
    EXPECT_EQ(buffer->Unlock(p1, n1, nullptr, 0), DS_OK);
    buffer->Release();
}

TEST_F(DeviceTest, LockFromWriteCursorStartsAtTheWriteCursorWhilePlaying) {
    IDirectSoundBuffer* buffer = create();
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    device->advance(100);
    // Device time moves by advance(), so the cursor read here is still the one the lock below
    // uses.
    const auto [play, write] = cursors(buffer);
    void* base = nullptr;
    DWORD whole = 0;
    ASSERT_EQ(buffer->Lock(0, 0, &base, &whole, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
    ASSERT_EQ(buffer->Unlock(base, whole, nullptr, 0), DS_OK);
    void* p1 = nullptr;
    DWORD n1 = 0;
    ASSERT_EQ(buffer->Lock(0, 1000, &p1, &n1, nullptr, nullptr, DSBLOCK_FROMWRITECURSOR), DS_OK);
    EXPECT_EQ(static_cast<uint8_t*>(p1) - static_cast<uint8_t*>(base), write);
    // If the two cursors were equal, the check above could not tell which of them the lock had
    // started from.
    EXPECT_NE(play, write);
    EXPECT_EQ(buffer->Unlock(p1, n1, nullptr, 0), DS_OK);
    buffer->Release();
}

// A refused Unlock must leave the lock standing: four wrong calls come first, and the right one
// still succeeds.
TEST_F(DeviceTest, UnlockAcceptsOnlyWhatLockGave) {
    IDirectSoundBuffer* buffer = create();
    void* p1 = nullptr;
    DWORD n1 = 0;
    void* p2 = nullptr;
    DWORD n2 = 0;
    ASSERT_EQ(buffer->Lock(30000, 5000, &p1, &n1, &p2, &n2, 0), DS_OK);
    auto* q1 = static_cast<uint8_t*>(p1);
    EXPECT_EQ(buffer->Unlock(q1 + 2, n1, p2, n2), DSERR_INVALIDPARAM);  // other pointer
    EXPECT_EQ(buffer->Unlock(p1, n1, nullptr, 0), DSERR_INVALIDPARAM);  // second pointer lost
    EXPECT_EQ(buffer->Unlock(p1, n1 + 2, p2, n2), DSERR_INVALIDPARAM);  // more than locked
    EXPECT_EQ(buffer->Unlock(p1, n1, p2, n2 + 2), DSERR_INVALIDPARAM);
    // 100 is less than the 2232 bytes locked in the second region. This call ends the lock, so the
    // next one fails.
    EXPECT_EQ(buffer->Unlock(p1, n1, p2, 100), DS_OK);              // fewer bytes written is fine
    EXPECT_EQ(buffer->Unlock(p1, n1, p2, n2), DSERR_INVALIDPARAM);  // already unlocked
    EXPECT_EQ(buffer->Unlock(nullptr, 0, nullptr, 0), DSERR_INVALIDPARAM);
    buffer->Release();
}

TEST_F(DeviceTest, TwoLocksAtOnceAreUnlockedSeparately) {
    IDirectSoundBuffer* buffer = create();
    void* a = nullptr;
    DWORD na = 0;
    void* b = nullptr;
    DWORD nb = 0;
    ASSERT_EQ(buffer->Lock(0, 16384, &a, &na, nullptr, nullptr, 0), DS_OK);
    ASSERT_EQ(buffer->Lock(16384, 16384, &b, &nb, nullptr, nullptr, 0), DS_OK);
    // The second lock is given back while the first is still held, so Unlock has to find the lock
    // by its pointer.
    EXPECT_EQ(buffer->Unlock(b, nb, nullptr, 0), DS_OK);
    EXPECT_EQ(buffer->Unlock(a, na, nullptr, 0), DS_OK);
    buffer->Release();
}

}  // namespace
}  // namespace dsound_test
