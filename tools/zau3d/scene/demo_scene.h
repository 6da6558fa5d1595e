// The built-in demo: about 20 s of sources round the listener, made of generated sounds only.
#pragma once

#include "tools/zau3d/scene/scene.h"

namespace zau3d {

Scene demo_scene();

}  // namespace zau3d
