/*
 * Takes a provider module from a file name to a numbered entry in modules_, and back out again. A
 * load opens the file, finds DUV_Main, marks the library in loading_, gets a provider handle and
 * calls DUV_Main with 1; a nonzero answer turns the mark into an entry. An unload removes the
 * entry first, calls DUV_Main with 0, then withdraws and closes through the same helper a refused
 * load uses. mutex_ is taken in short stretches and is free again before DUV_Main runs, so a
 * module can load or unload others from there.
 */
#include "host/module_loader.h"

#include "host/shared_library.h"
#include "host/trace.h"

namespace zau {

namespace {

// One per thread, so a DUV_Main running on one thread does not claim handles allocated on another.
// 0 can mean none because ids start at 1.
thread_local int32_t module_in_main = 0;

std::string load_error(const std::string& path, const std::string& reason) {
    return "cannot load provider module \"" + path + "\": " + reason;
}

}  // namespace

ModuleLoader::ModuleLoader(Broker& broker, Timers& timers, ErrorText& errors)
    : broker_(broker), timers_(timers), errors_(errors) {}

int32_t ModuleLoader::current_module() {
    return module_in_main;
}

// Calls can nest: if module 1's DUV_Main loads module 2, the current module goes 1, 2, then back
// to 1, which is why the outer id is put back rather than 0.
int32_t ModuleLoader::call_main(int32_t id, const Module& module, int32_t load) {
    int32_t outer = module_in_main;
    module_in_main = id;
    trace("DUV_Main(%u, %d) of \"%s\"", module.handle, load, module.path.c_str());
    int32_t result = module.main(module.handle, load);
    module_in_main = outer;
    return result;
}

int32_t ModuleLoader::load(const char* path) {
    if (path == nullptr || *path == '\0') {
        errors_.set("zau_load_provider_module: no file name");
        return 0;
    }
    const std::string name = path;
    prepare_host_for_modules();
    std::string why;
    void* library = open_library(name, &why);
    if (library == nullptr) {
        errors_.set(load_error(name, why));
        return 0;
    }
    auto main = reinterpret_cast<DuvMain>(library_symbol(library, "DUV_Main"));
    if (main == nullptr) {
        close_library(library);
        errors_.set(load_error(name, "it has no DUV_Main entry"));
        return 0;
    }

    Module module{name, library, main, 0, library_base(reinterpret_cast<const void*>(main))};
    int32_t id = 0;
    {
        std::lock_guard guard(mutex_);
        // Opening a file that is already open yields the same library pointer, so this catches a
        // second load even under another spelling of the path.
        for (const auto& [other, loaded] : modules_) {
            if (loaded.library == library) {
                close_library(library);  // drops the reference this open added
                errors_.set(load_error(name, "already loaded as module " + std::to_string(other)));
                return 0;
            }
        }
        if (loading_.contains(library)) {
            close_library(library);
            errors_.set(load_error(name, "it is being loaded already"));
            return 0;
        }
        // Marked under the same lock as the two checks, so two threads cannot both pass them. The
        // id is spent even if the load fails later: after a refused module 1 the next one is 2.
        loading_.insert(library);
        id = next_id_++;
    }
    auto done_loading = [&] {
        std::lock_guard guard(mutex_);
        loading_.erase(library);
    };
    module.handle = broker_.allocate(id);
    if (module.handle == 0) {
        done_loading();
        close_library(library);
        return 0;
    }
    // DUV_Main may have registered timers or tables before it answered 0, so they are withdrawn as
    // at an unload, but without a DUV_Main(h, 0) call.
    if (call_main(id, module, 1) == 0) {
        withdraw_and_close(id, module);
        done_loading();
        errors_.set(load_error(name, "its DUV_Main refused to load"));
        return 0;
    }
    // Mark and entry change under one lock, so no other load finds the library in neither.
    // done_loading() would lock mutex_ a second time here.
    std::lock_guard guard(mutex_);
    loading_.erase(library);
    modules_[id] = module;
    trace("loaded \"%s\" as module %d", path, id);
    return id;
}

void ModuleLoader::withdraw_and_close(int32_t id, const Module& module) {
    // A routine still registered would be called after its code is gone.
    int timers = timers_.release_where([&](TimerCallback routine) {
        // library_base() gives null for an address in no loaded file; without the null test, two
        // such nulls would match and release timers that are not this module's.
        return module.base != nullptr &&
               library_base(reinterpret_cast<const void*>(routine)) == module.base;
    });
    if (timers > 0) trace("module %d left %d timer(s) registered; released", id, timers);
    for (HPROVIDER handle : broker_.owned_by(id)) {
        broker_.unregister_interface(handle, nullptr, 0, nullptr);
    }
    close_library(module.library);
}

bool ModuleLoader::unload(int32_t id) {
    // A routine's code may be the module's own, which would be closed under it on return.
    if (timers_.in_routine()) {
        errors_.set(
            "zau_unload_provider_module: not allowed from inside a timer routine (an "
            "end-of-sample callback runs in one); unload after it has returned");
        return false;
    }
    Module module;
    {
        std::lock_guard guard(mutex_);
        auto it = modules_.find(id);
        if (it == modules_.end()) {
            errors_.set("zau_unload_provider_module: " + std::to_string(id) +
                        " is not a loaded module");
            return false;
        }
        module = it->second;
        // Erased before DUV_Main runs, so a second unload of this id, even from inside that call,
        // finds nothing and the file is closed once. The copy keeps the handle, entry and library
        // usable after the erase.
        modules_.erase(it);
    }
    call_main(id, module, 0);
    withdraw_and_close(id, module);
    trace("unloaded module %d", id);
    return true;
}

void ModuleLoader::unload_all() {
    while (true) {
        int32_t latest = 0;
        {
            std::lock_guard guard(mutex_);
            if (modules_.empty()) break;
            // Ids rise with each load, so the highest key is the latest module. The lock ends with
            // this block because unload() takes it itself.
            latest = modules_.rbegin()->first;
        }
        unload(latest);
    }
    std::lock_guard guard(mutex_);
    next_id_ = 1;
}

}  // namespace zau
