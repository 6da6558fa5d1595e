// What escapes an entry becomes the entry's failure result and "operation: what()" in the host's
// error text, as the host's own entries record it.
#include <new>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "host/zau.h"
#include "module/boundary.h"

namespace {

int32_t ThrowsRuntimeError(int32_t) {
    throw std::runtime_error("device gone");
}

float ThrowsBadAlloc(ProviderInstance&) {
    throw std::bad_alloc();
}

int32_t ThrowsSomethingElse() {
    throw 7;
}

TEST(ModuleBoundary, AnEscapeIsTheFailureResultAndTheOperationsText) {
    EXPECT_EQ((Shared<"Z3D_start_3D_sample", int32_t(int32_t), &ThrowsRuntimeError>::Call(1)), 0);
    EXPECT_STREQ(zau_last_error(), "Z3D_start_3D_sample: device gone");

    EXPECT_EQ((Bound<"Z3D_3D_rolloff_factor", ProviderVariant::Hardware, float(),
                     &ThrowsBadAlloc>::Call()),
              0.0f);
    EXPECT_EQ(std::string(zau_last_error()),
              std::string("Z3D_3D_rolloff_factor: ") + std::bad_alloc().what());

    EXPECT_EQ((Shared<"Z3D_active_3D_sample_count", int32_t(), &ThrowsSomethingElse>::Call()), 0);
    EXPECT_STREQ(zau_last_error(), "Z3D_active_3D_sample_count: unknown exception");
}

}  // namespace
