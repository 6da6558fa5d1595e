// The host's whole state, one per process, and its start and shutdown. Every exported operation
// goes through host(); each part guards itself, so no lock is taken here beyond start/shutdown.
#pragma once

#include <atomic>
#include <mutex>

#include "host/broker.h"
#include "host/clock.h"
#include "host/digital_output.h"
#include "host/errors.h"
#include "host/global_lock.h"
#include "host/memory.h"
#include "host/module_loader.h"
#include "host/preferences.h"
#include "host/timers.h"
#include "host/zau.h"

namespace zau {

struct Host {
    ErrorText errors;
    Preferences preferences;
    GlobalLock lock;
    Memory memory;
    Clock clock;
    Broker broker{errors};
    Timers timers{clock, errors, lock};
    DigitalOutput output{preferences, clock, errors};
    ModuleLoader loader{broker, timers, errors};

    std::mutex lifecycle;  // one startup or shutdown at a time
    std::atomic<bool> started{false};

    bool startup(const ZauStartup& startup);
    void shutdown();
    // False with the error text set when the host is not started.
    bool require_started(const char* operation);
};

// Made on first use and never destroyed: a timer thread or a module may still be running while
// the process exits without zau_shutdown, and must not find the host gone.
Host& host();

}  // namespace zau
