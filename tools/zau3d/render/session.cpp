/*
 * Brings up the host, output, module and provider in an order where each step needs the ones
 * before, and records each as soon as there is something to give back. `open` can therefore return
 * at any failure without cleaning up, as the destructor undoes just what was reached. The
 * functions in `api_` are the module's, so they may be called only while it is loaded.
 */
#include "tools/zau3d/render/session.h"

#include "host/zau.h"

namespace zau3d {

Session::~Session() {
    room_.close();
    if (activated_) api_.Z3D_activate(0);
    if (started_) api_.Z3D_shutdown();
    // Closed before the module is unloaded, though opened before it was loaded: the module's code
    // is still there while the output finishes.
    if (output_open_) zau_close_digital();
    if (module_ != 0) zau_unload_provider_module(module_);
    if (host_started_) zau_shutdown();
}

bool Session::open(const Scene& scene, const RenderOptions& options, std::string* error) {
    ZauStartup startup = zau_startup_defaults();
    startup.clock = options.live ? ZAU_CLOCK_REAL : ZAU_CLOCK_VIRTUAL;
    if (zau_startup(&startup) == 0) return fail("cannot start the host", error);
    host_started_ = true;

    ZauDigitalConfig config = zau_digital_config_defaults();
    config.rate = scene.rate;
    config.speaker_config = dsound_speaker_config(scene.speakers);
    config.renderer = ZAU_RENDER_OPENAL;
    config.sink = options.live ? ZAU_SINK_DEVICE : ZAU_SINK_FRAMES;
    config.frames = options.frames;
    config.frames_user = options.frames_user;
    config.hw3d_buffers = options.hw3d_buffers;
    // These pointers borrow from `options`, which must outlive the call; null asks for the
    // default.
    config.resampler = options.resampler.empty() ? nullptr : options.resampler.c_str();
    config.device = options.device.empty() ? nullptr : options.device.c_str();
    config.hrtf = options.hrtf.empty() ? nullptr : options.hrtf.c_str();
    if (zau_open_digital(&config) == 0) {
        // A device that is there but refuses what was asked of it (an HRTF data set) is
        // not a missing device.
        const bool no_device =
            std::string(zau_last_error()).find("no OpenAL playback device") != std::string::npos;
        return fail(
            options.live && no_device ? "no sound device to play on" : "cannot open the output",
            error);
    }
    output_open_ = true;

    module_ = zau_load_provider_module(options.module_path.c_str());
    if (module_ == 0) return fail("cannot load " + options.module_path, error);

    const std::string title = provider_title(scene.provider);
    const HPROVIDER provider = find_provider(title);
    if (provider == 0) {
        *error = options.module_path + " has no provider \"" + title + "\"";
        return false;
    }
    // This has to come before startup, since every later call to the provider, the destructor's
    // included, goes through `api_`.
    if (!resolve_z3d_api(provider, &api_, error)) return false;
    // Every startup, even a refused one, is matched by a shutdown.
    const int32_t started = api_.Z3D_startup();
    started_ = true;
    if (started != 0) {
        const char* why = api_.Z3D_error();
        *error = title + " would not start" + (why != nullptr ? std::string(": ") + why : "");
        return false;
    }
    if (api_.Z3D_activate(1) != 0) return fail(title + " would not activate", error);
    activated_ = true;
    // Without a room `room_` is never opened, yet the destructor still closes it.
    if (scene.environment.room && !room_.open(*scene.environment.room, scene.rate, error)) {
        *error = "cannot set the room: " + *error;
        return false;
    }
    return true;
}

// Call this straight after the failing step, before another host call can change the last error.
// It returns false so that `open` can return its result directly.
bool Session::fail(const std::string& what, std::string* error) {
    const std::string detail = zau_last_error();
    *error = detail.empty() ? what : what + ": " + detail;
    return false;
}

}  // namespace zau3d
