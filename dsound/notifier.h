// A buffer's notification positions: each event is signalled once per pass of the play cursor
// over its offset (when the byte at the offset has been played), DSBPN_OFFSETSTOP ones when the
// buffer stops. Guarded by the device lock.
#pragma once

#include <cstdint>
#include <vector>

#include "dsound/event_signal.h"
#include "dsound/stream.h"
#include "platform/dsound_api.h"

namespace dsound {

class Notifier final : public PlayObserver {
public:
    explicit Notifier(EventSignal& signal) : signal_(signal) {}

    // `positions` are valid: offsets below the buffer size or DSBPN_OFFSETSTOP, events set.
    void set(const DSBPOSITIONNOTIFY* positions, DWORD count);

    // The play cursor moved on by `bytes` from `from` in a ring of `size` bytes.
    void played(uint32_t from, uint32_t bytes, uint32_t size) override;
    // A playing buffer stopped: Stop, loss, or a one-shot buffer's end.
    void stopped() override;

private:
    void fire_between(uint32_t begin, uint32_t end);  // offsets in [begin, end)

    EventSignal& signal_;
    std::vector<DSBPOSITIONNOTIFY> at_offsets_;  // by offset, then as given
    std::vector<HANDLE> at_stop_;
};

}  // namespace dsound
