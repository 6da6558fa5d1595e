// The host's numbered preferences. Numbers 0..kPreferenceCount-1 exist; most are 0 and mean
// nothing to this host, the three a provider uses have their own defaults.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>

namespace zau {

inline constexpr uint32_t kPreferenceCount = 256;

class Preferences {
public:
    Preferences();

    // Empty for a number outside the table.
    std::optional<int32_t> get(uint32_t number) const;
    // The previous value; empty (nothing stored) for a number outside the table.
    std::optional<int32_t> set(uint32_t number, int32_t value);

    void reset();

private:
    mutable std::mutex mutex_;
    std::array<int32_t, kPreferenceCount> values_{};  // guarded by mutex_
};

}  // namespace zau
