// The DUV_ and VOK_ operations a module imports: checks at the edge, then the host's parts.
#include <optional>
#include <string>

#include "host/boundary.h"
#include "host/host.h"
#include "platform/host_api.h"

using zau::at_boundary;
using zau::host;

namespace {

// The host has one output; a module names it with a null handle.
bool known_output(const char* operation, const void* output) {
    // Null is the one accepted handle; anything else sets the error text, and the caller must
    // return without touching the output.
    if (output == nullptr) return true;
    host().errors.set(std::string(operation) + ": unknown output handle");
    return false;
}

// A preference that holds -1 would give the same result as an unknown number; only the unknown one
// sets the error text.
int32_t preference_or_error(const char* operation, uint32_t number, std::optional<int32_t> value) {
    if (value) return *value;
    host().errors.set(std::string(operation) + ": unknown preference " + std::to_string(number));
    return -1;
}

}  // namespace

extern "C" {

// The argument is ignored: the owner is the module whose DUV_Main is running on this thread. A
// handle asked for inside module 3's DUV_Main belongs to 3 and is withdrawn when 3 is unloaded;
// one asked for outside any DUV_Main gets owner 0.
HPROVIDER DUV_alloc_provider_handle(uint32_t /*module*/) {
    return at_boundary("DUV_alloc_provider_handle", HPROVIDER{0},
                       [] { return host().broker.allocate(zau::ModuleLoader::current_module()); });
}

int32_t DUV_register_interface(HPROVIDER provider, const char* interface_name, int32_t entry_count,
                               const InterfaceEntry* entries) {
    return at_boundary("DUV_register_interface", 0, [&] {
        return host().broker.register_interface(provider, interface_name, entry_count, entries) ? 1
                                                                                                : 0;
    });
}

int32_t DUV_unregister_interface(HPROVIDER provider, const char* interface_name,
                                 int32_t entry_count, const InterfaceEntry* entries) {
    return at_boundary("DUV_unregister_interface", 0, [&] {
        return host().broker.unregister_interface(provider, interface_name, entry_count, entries)
                   ? 1
                   : 0;
    });
}

int32_t VOK_get_preference(uint32_t number) {
    return at_boundary("VOK_get_preference", -1, [&] {
        return preference_or_error("VOK_get_preference", number, host().preferences.get(number));
    });
}

// Returns whatever value Preferences::set() hands back, or -1 with the error text set when it
// hands back none.
int32_t VOK_set_preference(uint32_t number, int32_t value) {
    return at_boundary("VOK_set_preference", -1, [&] {
        return preference_or_error("VOK_set_preference", number,
                                   host().preferences.set(number, value));
    });
}

// 1 when the device was let go, 0 when refused. On Windows a module must first give up its own
// references to the DirectSound objects, or the release is refused and the device stays as it was.
int32_t VOK_digital_handle_release(void* output) {
    return at_boundary("VOK_digital_handle_release", 0, [&] {
        if (!known_output("VOK_digital_handle_release", output)) return 0;
        return host().output.release() ? 1 : 0;
    });
}

// The counterpart of the release above. On Windows it also succeeds, without doing anything, when
// the device is already in the state the preferences ask for, so 1 does not mean that a new device
// was made.
int32_t VOK_digital_handle_reacquire(void* output) {
    return at_boundary("VOK_digital_handle_reacquire", 0, [&] {
        if (!known_output("VOK_digital_handle_reacquire", output)) return 0;
        return host().output.reacquire() ? 1 : 0;
    });
}

// On an unknown handle both results are set to null, so a caller that ignores the error text does
// not go on with uninitialised pointers. Either result pointer may itself be null.
void VOK_get_DirectSound_info(void* output, IDirectSound** ds, IDirectSoundBuffer** primary) {
    at_boundary("VOK_get_DirectSound_info", [&] {
        if (!known_output("VOK_get_DirectSound_info", output)) {
            if (ds != nullptr) *ds = nullptr;
            if (primary != nullptr) *primary = nullptr;
            return;
        }
        host().output.direct_sound_info(ds, primary);
    });
}

// Null is turned into an empty text because a string_view cannot be built from a null pointer.
void VOK_set_error(const char* text) {
    at_boundary("VOK_set_error", [&] { host().errors.set(text != nullptr ? text : ""); });
}

// The routine usually lies in the module's own code, so it must not outlive the module: the loader
// releases timers whose routine is in a library before closing that library.
HTIMER VOK_register_timer(TimerCallback routine) {
    return at_boundary("VOK_register_timer", zau::kNoTimer,
                       [&] { return host().timers.register_timer(routine); });
}

void VOK_set_timer_period(HTIMER timer, uint32_t microseconds) {
    at_boundary("VOK_set_timer_period", [&] { host().timers.set_period(timer, microseconds); });
}

void VOK_set_timer_frequency(HTIMER timer, uint32_t per_second) {
    at_boundary("VOK_set_timer_frequency", [&] { host().timers.set_frequency(timer, per_second); });
}

void VOK_start_timer(HTIMER timer) {
    at_boundary("VOK_start_timer", [&] { host().timers.start_timer(timer); });
}

void VOK_stop_timer(HTIMER timer) {
    at_boundary("VOK_stop_timer", [&] { host().timers.stop_timer(timer); });
}

void VOK_release_timer_handle(HTIMER timer) {
    at_boundary("VOK_release_timer_handle", [&] { host().timers.release_timer(timer); });
}

// Null comes back both when memory runs out and when a failure was injected, with the same error
// text. A request for 0 bytes succeeds and its block must be freed too.
void* VOK_mem_alloc_lock(uint32_t bytes) {
    return at_boundary("VOK_mem_alloc_lock", static_cast<void*>(nullptr), [&] {
        void* block = host().memory.allocate(bytes);
        if (block == nullptr) {
            host().errors.set("VOK_mem_alloc_lock: no memory for " + std::to_string(bytes) +
                              " bytes");
        }
        return block;
    });
}

// Null is ignored without an error, as with the C library's free. A foreign or already freed block
// sets the error text and nothing is freed.
void VOK_mem_free_lock(void* block) {
    at_boundary("VOK_mem_free_lock", [&] {
        if (block == nullptr) return;
        if (!host().memory.free(block)) {
            host().errors.set(
                "VOK_mem_free_lock: not a block from VOK_mem_alloc_lock, or freed already");
        }
    });
}

uint32_t VOK_ms_count(void) {
    return host().clock.ms_count();
}

// Waits while another thread holds the lock. The same thread may take it again, but each call
// needs its own VOK_unlock: after two locks, one unlock still keeps other threads out.
void VOK_lock(void) {
    host().lock.lock();
}

// An unlock too many, or one from another thread, changes nothing but the error text.
void VOK_unlock(void) {
    at_boundary("VOK_unlock", [&] {
        if (!host().lock.unlock()) {
            host().errors.set("VOK_unlock: the calling thread does not hold the lock");
        }
    });
}

}  // extern "C"
