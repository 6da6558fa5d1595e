/*
 * Finds out how many voices a named provider reports once it is active, without producing sound. A
 * temporary host is started with a virtual clock and a null renderer and sink, and the provider
 * module is loaded into it. The provider is then started, activated, queried and shut down again,
 * and the host is torn down on return. Failures give an empty result with the reason in `error`.
 */
#include "tools/zau3d/render/provider_voices.h"

#include "tools/zau3d/render/z3d_api.h"

namespace zau3d {
namespace {

// Call this straight after the failing call, before another one can change the host's last error.
std::string with_detail(const std::string& what) {
    const std::string detail = zau_last_error();
    return detail.empty() ? what : what + ": " + detail;
}

}  // namespace

// Each step is undone only if open() got that far, so a host that failed halfway is cleaned up
// too.
SilentHost::~SilentHost() {
    // As a render gives them back: the output before the module.
    if (output_open_) zau_close_digital();
    if (module_ != 0) zau_unload_provider_module(module_);
    if (started_) zau_shutdown();
}

bool SilentHost::open(const std::string& module_path, uint32_t hw3d_buffers, std::string* error) {
    ZauStartup startup = zau_startup_defaults();
    startup.clock = ZAU_CLOCK_VIRTUAL;
    if (zau_startup(&startup) == 0) {
        *error = with_detail("cannot start the host");
        return false;
    }
    started_ = true;
    ZauDigitalConfig config = zau_digital_config_defaults();
    config.renderer = ZAU_RENDER_NULL;
    config.sink = ZAU_SINK_NULL;
    config.hw3d_buffers = hw3d_buffers;
    if (zau_open_digital(&config) == 0) {
        *error = with_detail("cannot open an output");
        return false;
    }
    output_open_ = true;
    module_ = zau_load_provider_module(module_path.c_str());
    if (module_ == 0) {
        *error = with_detail("cannot load " + module_path);
        return false;
    }
    return true;
}

std::optional<uint32_t> activated_voices(HPROVIDER provider, std::string* error) {
    Z3dApi api;
    if (!resolve_z3d_api(provider, &api, error)) return std::nullopt;
    // The entry's value is the handle for the query further down, so it is looked up before
    // anything is started.
    const InterfaceEntry* entry =
        zau_find_interface(provider, kAudioServices, kMaxSamples, kEntryAttribute);
    if (entry == nullptr) {
        *error = std::string("the provider has no \"") + kMaxSamples + "\"";
        return std::nullopt;
    }
    const std::string title = provider_name(provider);
    // Every startup, even a refused one, is matched by a shutdown.
    const int32_t started = api.Z3D_startup();
    std::optional<uint32_t> voices;
    // Zero means success for the Z3D calls, the opposite of the zau_ calls above, where zero is
    // failure.
    if (started != 0) {
        const char* why = api.Z3D_error();
        *error = title + " would not start" + (why != nullptr ? std::string(": ") + why : "");
    } else if (api.Z3D_activate(1) != 0) {
        *error = with_detail(title + " would not activate");
    } else {
        // Read between activation and deactivation, so the number is the one the provider reports
        // while active on this output.
        voices =
            static_cast<uint32_t>(api.PROVIDER_query_attribute(static_cast<int32_t>(entry->value)));
        api.Z3D_activate(0);
    }
    // Reached from all three branches; after a failure `voices` is still empty.
    api.Z3D_shutdown();
    return voices;
}

std::optional<uint32_t> provider_voices(const std::string& module_path, const std::string& title,
                                        uint32_t hw3d_buffers, std::string* error) {
    // Must outlive the query: the provider belongs to the module this host loaded, and the host's
    // destructor unloads it after the result has been computed.
    SilentHost host;
    if (!host.open(module_path, hw3d_buffers, error)) return std::nullopt;
    const HPROVIDER provider = find_provider(title);
    if (provider == 0) {
        *error = module_path + " has no provider \"" + title + "\"";
        return std::nullopt;
    }
    return activated_voices(provider, error);
}

}  // namespace zau3d
