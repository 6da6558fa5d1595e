#include "host/host.h"

#include <cstdlib>
#include <string>

#include "host/boundary.h"
#include "host/shared_library.h"
#include "host/trace.h"

namespace zau {

Host& host() {
    static Host* const instance = new Host;
    return *instance;
}

bool Host::startup(const ZauStartup& startup) {
    std::lock_guard guard(lifecycle);
    if (started) {
        errors.set("zau_startup: the host is already started");
        return false;
    }
    if (startup.clock != ZAU_CLOCK_REAL && startup.clock != ZAU_CLOCK_VIRTUAL) {
        errors.set("zau_startup: unknown clock mode " + std::to_string(startup.clock));
        return false;
    }
    const ClockMode mode = startup.clock == ZAU_CLOCK_REAL ? ClockMode::Real : ClockMode::Virtual;
#if defined(_WIN32)
    if (mode == ClockMode::Virtual) {
        errors.set("zau_startup: virtual time exists only on Linux; on Windows use ZAU_CLOCK_REAL");
        return false;
    }
#endif
    // A client that exits without zau_shutdown must not leave the timer thread running into the
    // teardown of the libraries it calls.
    static const bool halt_at_exit = std::atexit([] { host().timers.halt(); }) == 0;
    (void)halt_at_exit;
    pin_host_library();
    clock.start(mode, startup.ms_start);
    // Runs on the timer thread too, where an exception would end the process.
    timers.start([this](uint64_t now_us) {
        return at_boundary("digital output", true, [&] { return output.follow_clock(now_us); });
    });
    started = true;
    trace("started: %s clock, ms count from %u", mode == ClockMode::Real ? "real" : "virtual",
          startup.ms_start);
    return true;
}

void Host::shutdown() {
    std::lock_guard guard(lifecycle);
    if (!started) return;
    // Nothing may fire while modules go, and a module's routine must not outlive its code.
    if (!timers.halt()) return;
    loader.unload_all();
    timers.reset();
    // The modules are gone; whatever a client still holds is its own to answer for.
    output.close(true);
    broker.reset();
    if (int32_t left = memory.free_all(); left > 0)
        trace("shutdown: %d block(s) never freed", left);
    memory.fail_nth(0);
    preferences.reset();
    clock.stop();
    errors.clear();
    started = false;
    trace("shut down");
}

bool Host::require_started(const char* operation) {
    if (started) return true;
    errors.set(std::string(operation) + ": the host is not started (zau_startup)");
    return false;
}

}  // namespace zau
