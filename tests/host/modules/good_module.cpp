// A well-behaved provider module for the loader tests. It reports what the host did to it through
// host preferences, the only shared state a module and a test both reach.
#include "platform/host_api.h"

namespace {

constexpr uint32_t kPrefLoads = 200;
constexpr uint32_t kPrefUnloads = 201;
constexpr uint32_t kPrefLeaveTimer = 202;  // set by a test: register a timer and never release it
constexpr uint32_t kPrefSecondHandle = 203;

HPROVIDER second = 0;

int32_t twice(int32_t x) {
    return 2 * x;
}
void tick(UserValue) {
    VOK_set_preference(kPrefLeaveTimer, VOK_get_preference(kPrefLeaveTimer) + 1);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t DUV_Main(HPROVIDER provider,
                                                                   int32_t load) {
    if (load == 0) {
        VOK_set_preference(kPrefUnloads, VOK_get_preference(kPrefUnloads) + 1);
        DUV_unregister_interface(provider, nullptr, 0, nullptr);
        // The second handle's table is deliberately left for the host to withdraw.
        return 1;
    }
    VOK_set_preference(kPrefLoads, VOK_get_preference(kPrefLoads) + 1);
    second = DUV_alloc_provider_handle(0);
    VOK_set_preference(kPrefSecondHandle, static_cast<int32_t>(second));
    // Tables built on the stack: the host must copy them.
    char attribute[] = "Name";
    InterfaceEntry rows[] = {
        {kEntryAttribute, "Name", reinterpret_cast<uintptr_t>("Good provider"), kSubtypeText},
        {kEntryFunction, "twice", reinterpret_cast<uintptr_t>(&twice), 0},
    };
    DUV_register_interface(provider, "Good services", 2, rows);
    rows[0].name = attribute;  // a name that dies with this frame
    DUV_register_interface(second, "Good services", 2, rows);
    if (VOK_get_preference(kPrefLeaveTimer) != 0) {
        HTIMER t = VOK_register_timer(&tick);
        VOK_set_timer_period(t, 10000);
        VOK_start_timer(t);
    }
    return 1;
}
