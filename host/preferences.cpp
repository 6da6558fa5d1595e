/*
 * Keeps a fixed table of numbered integers that threads read and change without a lock.
 * Construction and reset() both take their values from defaults(), so the two cannot drift apart,
 * and a number past the end is refused before the table is touched.
 */
#include "host/preferences.h"

#include <atomic>

#include "platform/zau_types.h"

namespace zau {

namespace {

std::array<int32_t, kPreferenceCount> defaults() {
    std::array<int32_t, kPreferenceCount> values{};
    values[kPrefLockProtection] = 1;
    values[kPrefDirectSoundOutput] = 1;
    values[kPrefUseWaveOut] = 0;
    return values;
}

}  // namespace

Preferences::Preferences() : values_(defaults()) {}

std::optional<int32_t> Preferences::get(uint32_t number) const {
    if (number >= kPreferenceCount) return std::nullopt;
    // atomic_ref takes no const object; the load writes nothing.
    auto& value = const_cast<int32_t&>(values_[number]);
    return std::atomic_ref<int32_t>(value).load(std::memory_order_relaxed);
}

std::optional<int32_t> Preferences::set(uint32_t number, int32_t value) {
    if (number >= kPreferenceCount) return std::nullopt;
    // The exchange reads and stores in one step, so of two threads setting the same number, each
    // gets the value it replaced.
    return std::atomic_ref<int32_t>(values_[number]).exchange(value, std::memory_order_relaxed);
}

void Preferences::reset() {
    const std::array<int32_t, kPreferenceCount> fresh = defaults();
    for (uint32_t i = 0; i < kPreferenceCount; ++i) {
        std::atomic_ref<int32_t>(values_[i]).store(fresh[i], std::memory_order_relaxed);
    }
}

}  // namespace zau
