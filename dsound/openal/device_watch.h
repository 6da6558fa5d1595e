// Whether a playback device still plays: OpenAL Soft says when the sound system went away
// (ALC_CONNECTED), and a device clock that stands still says that it froze.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace dsound {

class DeviceWatch {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kFrozenAfter{2000};

    // One look at the device at `now`: whether it is connected and, if it has one, its clock in
    // nanoseconds. The failure once there is one, empty while it plays; a failure stays.
    std::string look(bool connected, std::optional<int64_t> clock_ns, Clock::time_point now);

private:
    std::string failure_;
    std::optional<int64_t> last_clock_;
    Clock::time_point last_move_{};
};

}  // namespace dsound
