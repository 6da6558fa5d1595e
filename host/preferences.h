// The host's numbered preferences. Numbers 0..kPreferenceCount-1 exist; most are 0 and mean
// nothing to this host, the three a provider uses have their own defaults.
#pragma once

#include <array>
#include <cstdint>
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
    // No lock: a module reads preferences on every call, and each value stands alone. Every
    // access goes through std::atomic_ref; reset() is value by value, not one step.
    std::array<int32_t, kPreferenceCount> values_{};
};

}  // namespace zau
