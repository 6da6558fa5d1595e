// The one place a notification's HANDLE becomes a signal. The device calls it with its lock held,
// from whatever thread moved the play cursor (a client's advance() in virtual time, the
// renderer's feeder thread in real time), so an implementation must not call back into the
// device. A Windows-side build supplies its own (SetEvent, from a thread of its own where the
// caller's thread may not call Windows code).
#pragma once

#include <memory>

#include "platform/dsound_api.h"

namespace dsound {

class EventSignal {
public:
    virtual ~EventSignal() = default;
    virtual void signal(HANDLE event) = 0;
};

// HANDLEs that point at a platform::NotifyEvent.
std::shared_ptr<EventSignal> make_platform_event_signal();

}  // namespace dsound
