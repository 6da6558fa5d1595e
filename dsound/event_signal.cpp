/*
 * Signals notifications by casting the HANDLE straight back to a platform::NotifyEvent; the cast
 * is unchecked, so other handles must not arrive.
 */
#include "dsound/event_signal.h"

#include "platform/notify_event.h"

namespace dsound {

namespace {

class PlatformEventSignal final : public EventSignal {
public:
    void signal(HANDLE event) override { static_cast<platform::NotifyEvent*>(event)->set(); }
};

}  // namespace

std::shared_ptr<EventSignal> make_platform_event_signal() {
    return std::make_shared<PlatformEventSignal>();
}

}  // namespace dsound
