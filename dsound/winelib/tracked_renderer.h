// Every real-time renderer the dll made, so their threads can be stopped before the process
// ends: a device a program never released must not feed OpenAL Soft while it shuts down.
#pragma once

#include <memory>

#include "dsound/renderer.h"

namespace dsound {

// `inner` wrapped so that it is listed while it lives.
std::unique_ptr<Renderer> track_renderer(std::unique_ptr<Renderer> inner);

// Stops the thread of every renderer listed (Renderer::stop); later ones never start one.
void stop_tracked_renderers();

}  // namespace dsound
