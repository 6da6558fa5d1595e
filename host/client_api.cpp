// The client API of zau.h: checks at the edge, then the host's parts.
#include <algorithm>
#include <string>

#include "host/boundary.h"
#include "host/host.h"
#include "host/zau.h"

using zau::at_boundary;
using zau::host;

namespace {

// A frames callback runs while its thread renders the output; advancing, unloading or shutting
// down from there would wait for that thread itself.
bool refused_in_frames_callback(const char* operation) {
    if (!zau::DigitalOutput::rendering_on_this_thread()) return false;
    host().errors.set(std::string(operation) + ": not allowed from inside a frames callback");
    return true;
}

}  // namespace

extern "C" {

// Null asks for zau_startup_defaults(). The answer is 1 only when Host::startup accepted the
// settings; a second start without a shutdown between gives 0 and leaves the running host as it
// is.
int32_t zau_startup(const ZauStartup* startup) {
    return at_boundary("zau_startup", 0, [&] {
        const ZauStartup defaults = zau_startup_defaults();
        return host().startup(startup != nullptr ? *startup : defaults) ? 1 : 0;
    });
}

void zau_shutdown(void) {
    at_boundary("zau_shutdown", [] {
        // Checked before Host::shutdown takes its lifecycle lock and halts the timers, so a
        // refused call changes nothing but the error text.
        if (refused_in_frames_callback("zau_shutdown")) return;
        host().shutdown();
    });
}

const char* zau_last_error(void) {
    // A copy per thread: the host's text may change under another thread at any time.
    thread_local std::string copy;
    // If making the copy throws, the boundary swallows it and the thread's previous text is
    // returned, so the result is never null. The pointer holds until the same thread asks again.
    at_boundary("zau_last_error", [] { copy = host().errors.get(); });
    return copy.c_str();
}

int32_t zau_open_digital(const ZauDigitalConfig* config) {
    return at_boundary("zau_open_digital", 0, [&] {
        if (!host().require_started("zau_open_digital")) return 0;
        // open() takes a reference, so a null has to be turned away before the dereference below.
        if (config == nullptr) {
            host().errors.set("zau_open_digital: no configuration");
            return 0;
        }
        return host().output.open(*config) ? 1 : 0;
    });
}

void zau_close_digital(void) {
    at_boundary("zau_close_digital", [] { host().output.close(); });
}

const char* zau_output_failure(void) {
    return at_boundary("zau_output_failure", "", [] { return host().output.failure(); });
}

const char* zau_output_warnings(void) {
    return at_boundary("zau_output_warnings", "", [] { return host().output.warnings(); });
}

uint32_t zau_output_rate(void) {
    // The failure value fixes the boundary's return type: a plain 0 would make it int instead of
    // the unsigned type returned here.
    return at_boundary("zau_output_rate", uint32_t{0}, [] { return host().output.rate(); });
}

void zau_finish_digital(void) {
    at_boundary("zau_finish_digital", [] { host().output.finish(); });
}

void zau_advance(uint32_t ms) {
    at_boundary("zau_advance", [&] {
        if (!host().require_started("zau_advance")) return;
        if (refused_in_frames_callback("zau_advance")) return;
        // Widened before multiplying: 5,000,000 ms is 5,000,000,000 us, past the 4,294,967,295 a
        // 32-bit product can hold.
        host().timers.advance(uint64_t{ms} * 1000);
    });
}

void zau_advance_us(uint64_t us) {
    at_boundary("zau_advance_us", [&] {
        if (!host().require_started("zau_advance_us")) return;
        if (refused_in_frames_callback("zau_advance_us")) return;
        host().timers.advance(us);
    });
}

uint32_t zau_memory_output(const float** samples, int32_t* channels) {
#if defined(_WIN32)
    // Both outputs are cleared so that a caller who ignores the 0 finds no samples instead of
    // leftover values.
    if (samples != nullptr) *samples = nullptr;
    if (channels != nullptr) *channels = 0;
    at_boundary("zau_memory_output", [] {
        host().errors.set("zau_memory_output: the memory sink exists only on Linux");
    });
    return 0;
#else
    return at_boundary("zau_memory_output", uint32_t{0},
                       [&] { return host().output.memory_output(samples, channels); });
#endif
}

int32_t zau_load_provider_module(const char* path) {
    return at_boundary("zau_load_provider_module", 0, [&] {
        if (!host().require_started("zau_load_provider_module")) return 0;
        return host().loader.load(path);
    });
}

void zau_unload_provider_module(int32_t module) {
    at_boundary("zau_unload_provider_module", [&] {
        if (refused_in_frames_callback("zau_unload_provider_module")) return;
        host().loader.unload(module);
    });
}

int32_t zau_providers(HPROVIDER* out, int32_t capacity) {
    return at_boundary("zau_providers", 0, [&] {
        const auto handles = host().broker.providers();
        if (out != nullptr && capacity > 0) {
            const auto n = std::min(handles.size(), static_cast<size_t>(capacity));
            std::copy_n(handles.begin(), n, out);
        }
        // The total is returned, not the number copied: with three handles and room for two, two
        // are written and 3 comes back. A call with a null out or no capacity therefore just asks
        // for the size needed. handles is a snapshot, so the count may differ by the next call.
        return static_cast<int32_t>(handles.size());
    });
}

const InterfaceEntry* zau_find_interface(HPROVIDER provider, const char* interface_name,
                                         const char* entry_name, int32_t kind) {
    // The cast gives the boundary a pointer type to return; a bare nullptr would make it
    // std::nullptr_t, to which an entry pointer does not convert.
    return at_boundary("zau_find_interface", static_cast<const InterfaceEntry*>(nullptr), [&] {
        return host().broker.find(provider, interface_name, entry_name, kind);
    });
}

const InterfaceEntry* zau_interface_entry(HPROVIDER provider, const char* interface_name,
                                          int32_t index) {
    return at_boundary("zau_interface_entry", static_cast<const InterfaceEntry*>(nullptr),
                       [&] { return host().broker.entry_at(provider, interface_name, index); });
}

}  // extern "C"
