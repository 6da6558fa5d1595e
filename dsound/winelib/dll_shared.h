// What the dll's playback and capture halves share on the Linux side: OpenAL Soft's
// configuration, the queue of events the notifier thread signals, and the class factories' lock
// count.
#pragma once

#include <atomic>
#include <memory>

#include "dsound/event_signal.h"

namespace dsound {

// Before the process's first OpenAL call: OpenAL Soft's configuration of the player's settings.
void dll_prepare_openal();

// Signals through the Windows side's notifier thread.
std::shared_ptr<EventSignal> dll_event_signal();
std::atomic<long>& dll_server_locks();

}  // namespace dsound
