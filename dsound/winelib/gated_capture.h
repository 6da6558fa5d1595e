// The dll's capture sources behind one gate, closed when the process ends: a capture buffer a
// program never released must not call OpenAL Soft while it shuts down.
#pragma once

#include <memory>

#include "dsound/capture_source.h"

namespace dsound {

// `inner` with every source it opens behind the gate.
std::shared_ptr<CaptureDriver> gate_capture_driver(std::shared_ptr<CaptureDriver> inner);

// Closes the gate: waits for a source call in progress, then every source captures nothing more,
// and those destroyed later leave their devices to the process's end.
void close_capture_gate();

}  // namespace dsound
