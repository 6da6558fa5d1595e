// Loading and unloading provider modules: the file is opened, its DUV_Main called with a fresh
// provider handle, and at unload everything the module left behind (tables on the handles it
// owns, timers whose routines live in it) is withdrawn before the file is closed.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "host/broker.h"
#include "host/errors.h"
#include "host/timers.h"
#include "platform/zau_types.h"

namespace zau {

using DuvMain = int32_t (*)(HPROVIDER provider, int32_t load);

class ModuleLoader {
public:
    ModuleLoader(Broker& broker, Timers& timers, ErrorText& errors);

    // A module id (1 and up), or 0 with the error text set.
    int32_t load(const char* path);
    // Refused, with the error text set, inside a timer routine.
    bool unload(int32_t module);
    // Latest first.
    void unload_all();

    // The module whose DUV_Main runs on this thread, 0 when none: handles allocated meanwhile
    // belong to it.
    static int32_t current_module();

private:
    struct Module {
        std::string path;
        void* library = nullptr;
        DuvMain main = nullptr;
        HPROVIDER handle = 0;
        const void* base = nullptr;  // where the file is mapped, to recognise its routines
    };

    int32_t call_main(int32_t id, const Module& module, int32_t load);
    void withdraw_and_close(int32_t id, const Module& module);

    Broker& broker_;
    Timers& timers_;
    ErrorText& errors_;
    std::mutex mutex_;  // guards the three below; never held over DUV_Main
    std::map<int32_t, Module> modules_;
    std::set<void*> loading_;  // files whose DUV_Main(h, 1) runs now
    int32_t next_id_ = 1;
};

}  // namespace zau
