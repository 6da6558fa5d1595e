// 24- and 32-bit integer capture: what OpenAL Soft captured as floats, as the buffer's integers.
#include <gtest/gtest.h>

#include <array>

#include "dsound/openal/openal_capture.h"

namespace dsound::testing {
namespace {

TEST(CaptureConversion, FloatsBecomeLittleEndianIntegersAtFullScale) {
    struct Case {
        float sample;
        uint32_t bytes;
        std::array<uint8_t, 4> expected;  // the first `bytes` of them
    };
    const Case cases[] = {
        {0.0f, 3, {0x00, 0x00, 0x00}},
        {0.5f, 3, {0x00, 0x00, 0x40}},
        {-0.5f, 3, {0x00, 0x00, 0xC0}},
        {1.0f, 3, {0xFF, 0xFF, 0x7F}},   // held at the largest
        {-1.0f, 3, {0x00, 0x00, 0x80}},  // the smallest
        {2.0f, 3, {0xFF, 0xFF, 0x7F}},
        {1.0f / 8388608.0f, 3, {0x01, 0x00, 0x00}},  // one step of 24 bits
        {0.5f, 4, {0x00, 0x00, 0x00, 0x40}},
        {1.0f, 4, {0xFF, 0xFF, 0xFF, 0x7F}},
        {-1.0f, 4, {0x00, 0x00, 0x00, 0x80}},
        {-3.0f, 4, {0x00, 0x00, 0x00, 0x80}},
        {0.25f, 4, {0x00, 0x00, 0x00, 0x20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.sample << " in " << c.bytes << " bytes");
        std::array<uint8_t, 4> out{0xAA, 0xAA, 0xAA, 0xAA};
        float_to_integer_sample(c.sample, c.bytes, out.data());
        for (uint32_t b = 0; b < c.bytes; ++b)
            EXPECT_EQ(out[b], c.expected[b]) << "byte " << b;
        if (c.bytes == 3) {
            EXPECT_EQ(out[3], 0xAA) << "wrote past the sample";
        }
    }
}

}  // namespace
}  // namespace dsound::testing
