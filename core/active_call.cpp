#include "core/active_call.h"

#include <atomic>

#include "platform/os.h"

namespace {

std::atomic_ref<int32_t> Word(int32_t& word) {
    return std::atomic_ref<int32_t>(word);
}

}  // namespace

// Sequentially consistent on both sides: a call counts itself before it reads the activity, and
// deactivation changes the activity before it reads the count, so one of them sees the other.
ActiveCall::ActiveCall(ProviderInstance* instance) {
    if (instance == nullptr) return;
    Word(instance->calls_in_flight).fetch_add(1);
    if (Word(instance->active).load() != Activity::Active) {
        Word(instance->calls_in_flight).fetch_sub(1);
        return;
    }
    instance_ = instance;
}

ActiveCall::~ActiveCall() {
    if (instance_ != nullptr) Word(instance_->calls_in_flight).fetch_sub(1);
}

bool BeginChange(ProviderInstance& instance, int32_t from) {
    return Word(instance.active).compare_exchange_strong(from, Activity::Changing);
}

void EndChange(ProviderInstance& instance, int32_t to) {
    Word(instance.active).store(to);
}

bool WaitForActiveCalls(ProviderInstance& instance, int32_t most_sleeps) {
    for (int32_t slept = 0; Word(instance.calls_in_flight).load() != 0; ++slept) {
        if (slept == most_sleeps) return false;
        platform::sleep_one_ms();
    }
    return true;
}

bool IsActive(const ProviderInstance& instance) {
    return std::atomic_ref<int32_t>(const_cast<int32_t&>(instance.active)).load() ==
           Activity::Active;
}
