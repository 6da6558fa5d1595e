// Everything the host holds for one render, given back when it ends: the provider first, then the
// output, whose closing completes the file, then the module and the host.
#pragma once

#include <cstdint>
#include <string>

#include "tools/zau3d/render/eax_room.h"
#include "tools/zau3d/render/render_scene.h"
#include "tools/zau3d/render/z3d_api.h"
#include "tools/zau3d/scene/scene.h"

namespace zau3d {

class Session {
public:
    Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session();

    // Starts the host, opens its output, loads the module and starts and activates the scene's
    // provider, then sets the scene's room. False with `error` set at the first step that fails.
    bool open(const Scene& scene, const RenderOptions& options, std::string* error);

    const Z3dApi& api() const { return api_; }

private:
    static bool fail(const std::string& what, std::string* error);

    Z3dApi api_;
    bool host_started_ = false;
    bool output_open_ = false;
    int32_t module_ = 0;
    bool started_ = false;
    bool activated_ = false;
    EaxRoomBuffer room_;  // given back before the provider stops and the output closes
};

}  // namespace zau3d
