// The 32-bit millisecond clock in both modes, from a start near the wrap.
#include "host_fixture.h"

namespace {

using Clock = HostTest;

TEST_F(Clock, VirtualClockMovesOnlyWithAdvanceAndWraps) {
    restart(ZAU_CLOCK_VIRTUAL, 0xFFFFFF00u);
    EXPECT_EQ(VOK_ms_count(), 0xFFFFFF00u);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(VOK_ms_count(), 0xFFFFFF00u);
    zau_advance(200);
    EXPECT_EQ(VOK_ms_count(), 0xFFFFFFC8u);
    zau_advance(100);
    EXPECT_EQ(VOK_ms_count(), 44u);  // 0xFFFFFF00 + 300, wrapped
    // Differences across the wrap work in unsigned 32-bit arithmetic.
    EXPECT_EQ(VOK_ms_count() - 0xFFFFFF00u, 300u);
}

TEST_F(Clock, RealClockFollowsWallTimeAcrossTheWrap) {
    restart(ZAU_CLOCK_REAL, 0xFFFFFFF0u);
    const uint32_t first = VOK_ms_count();
    EXPECT_LT(first - 0xFFFFFFF0u, 1000u);
    // 16 ms after the start the count has wrapped to a small number.
    ASSERT_TRUE(eventually([] { return VOK_ms_count() - 0xFFFFFFF0u >= 40; }));
    EXPECT_LT(VOK_ms_count(), 0x80000000u);
}

TEST_F(Clock, AdvanceIsRefusedInRealTime) {
    restart(ZAU_CLOCK_REAL);
    zau_advance(10);
    EXPECT_NE(last_error().find("real time"), std::string::npos);
}

}  // namespace
