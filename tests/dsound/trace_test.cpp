// Tracing goes to standard error only when ZAU_DSOUND_TRACE is set.
#include <cstdlib>
#include <string>
#include <vector>

#include "fixture.h"

namespace dsound_test {
namespace {

// Returns what a single SetVolume call writes to standard error, on a device and buffer made
// afresh so that the caller's environment settings are in place first. The tests below compare
// that text with the trace variable unset and set, and then read the reasons that a device records
// for refused calls.
std::string stderr_of_a_volume_change() {
    auto device = dsound::Device::create({});
    Desc d(DSBCAPS_CTRLVOLUME, 4096);
    IDirectSoundBuffer* buffer = nullptr;
    EXPECT_EQ(device->direct_sound()->CreateSoundBuffer(d.get(), &buffer, nullptr), DS_OK);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(buffer->SetVolume(-416), DS_OK);
    // Capturing begins after the buffer is created and ends before its Release, so neither of
    // those calls can add to the text.
    const std::string text = ::testing::internal::GetCapturedStderr();
    buffer->Release();
    return text;
}

TEST(Trace, IsSilentByDefaultAndNamesEachCallWhenAsked) {
    const char* before = std::getenv("ZAU_DSOUND_TRACE");
    // The value is copied because the pointer from getenv may no longer be valid after setenv or
    // unsetenv; later, before is only compared with null.
    const std::string saved = before != nullptr ? before : "";
    unsetenv("ZAU_DSOUND_TRACE");
    EXPECT_EQ(stderr_of_a_volume_change(), "");
    setenv("ZAU_DSOUND_TRACE", "1", 1);
    const std::string traced = stderr_of_a_volume_change();
    EXPECT_NE(traced.find("SetVolume(-416) = 0x00000000"), std::string::npos) << traced;
    // The caller's setting is put back, and a variable that was unset is removed again rather than
    // left empty.
    if (before != nullptr) {
        setenv("ZAU_DSOUND_TRACE", saved.c_str(), 1);
    } else {
        unsetenv("ZAU_DSOUND_TRACE");
    }
}

// A refused call says why, with the values that broke the rule; an accepted one says nothing.
TEST(Trace, ARefusalCarriesItsReason) {
    auto device = dsound::Device::create({});
    Desc d(DSBCAPS_CTRLVOLUME, 32768);
    IDirectSoundBuffer* buffer = nullptr;
    ASSERT_EQ(device->direct_sound()->CreateSoundBuffer(d.get(), &buffer, nullptr), DS_OK);
    // Recording starts after the creation and stops before Release, so the list holds just the
    // four calls between, in order.
    device->record_calls(true);
    void* p1 = nullptr;
    DWORD n1 = 0;
    EXPECT_EQ(buffer->Lock(40000, 16, &p1, &n1, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
    // Volume is an attenuation with 0 as its maximum, so 1 is the first value out of range.
    EXPECT_EQ(buffer->SetVolume(1), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->SetPan(0), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(buffer->SetVolume(-1), DS_OK);
    device->record_calls(false);
    std::vector<std::string> reasons;
    for (const dsound::Call& call : device->calls())
        reasons.push_back(call.reason);
    EXPECT_EQ(reasons, (std::vector<std::string>{
                           "offset 40000 >= buffer length 32768", "volume 1 outside -10000..0",
                           "the buffer was made without DSBCAPS_CTRLPAN", ""}));
    buffer->Release();
}

TEST(Trace, ARefusedDescriptionNamesTheBrokenRule) {
    auto device = dsound::Device::create({});
    // Here the creation itself is the call under test, so recording has to be on before it.
    device->record_calls(true);
    Desc d(DSBCAPS_CTRL3D, 32768);
    // One 16-bit channel needs a block of 2 bytes, so 3 contradicts the other fields.
    d.format.nBlockAlign = 3;
    IDirectSoundBuffer* buffer = nullptr;
    EXPECT_EQ(device->direct_sound()->CreateSoundBuffer(d.get(), &buffer, nullptr),
              DSERR_INVALIDPARAM);
    const auto calls = device->calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().reason, "nBlockAlign 3 != 1 channels x 2 bytes");
}

}  // namespace
}  // namespace dsound_test
