#include "host/preferences.h"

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
    std::lock_guard guard(mutex_);
    return values_[number];
}

std::optional<int32_t> Preferences::set(uint32_t number, int32_t value) {
    if (number >= kPreferenceCount) return std::nullopt;
    std::lock_guard guard(mutex_);
    int32_t previous = values_[number];
    values_[number] = value;
    return previous;
}

void Preferences::reset() {
    std::lock_guard guard(mutex_);
    values_ = defaults();
}

}  // namespace zau
