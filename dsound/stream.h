// The ring and cursors of one secondary buffer, shared by every renderer.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dsound/renderer.h"
#include "dsound/stall.h"

namespace dsound {

using Ring = std::shared_ptr<std::vector<uint8_t>>;

// Told where the play cursor goes: position notifications.
class PlayObserver {
public:
    // The play cursor moved on by `bytes` from `from` in a ring of `size` bytes.
    virtual void played(uint32_t from, uint32_t bytes, uint32_t size) = 0;
    // A one-shot buffer played its last byte and stopped.
    virtual void stopped() = 0;

protected:
    ~PlayObserver() = default;
};

// Positions are byte offsets in the ring. The play cursor is what the renderer has consumed; the
// fed position (play + queued) is how far it has taken data. Guarded by the device lock.
class BufferStream final : public Stream {
public:
    BufferStream(Ring ring, const Format& format, const StallState& stall);

    uint32_t feed(void* out, uint32_t bytes) override;
    const uint8_t* feed_view(uint8_t* scratch, uint32_t bytes, uint32_t& taken) override;
    void consume(uint32_t bytes) override;
    uint32_t queued() const override { return queued_; }
    void unfeed() override { queued_ = 0; }
    bool playing() const override { return playing_; }
    const Format& format() const override { return format_; }

    // Play: from the current position; a call while playing only changes the looping flag.
    void start(bool looping);
    // Stop and loss: the position stays, what was fed is dropped.
    void halt();
    // `position` is below size() and block-aligned; what was fed is dropped.
    void seek(uint32_t position);

    bool looping() const { return looping_; }
    uint32_t size() const { return size_; }
    uint32_t block() const { return block_; }
    uint32_t play_cursor() const { return play_; }
    // The fed position, at least `lead` bytes ahead of play while playing; play when stopped.
    uint32_t write_cursor(uint32_t lead) const;
    // A released buffer gives its memory back; it plays nothing after this.
    void detach();
    // Null: nobody is told.
    void observe(PlayObserver* observer) { observer_ = observer; }

private:
    // Moves the fed position on by up to `bytes`; returns the count and where they start.
    uint32_t take(uint32_t bytes, uint32_t& start);
    // Starts loading the `bytes` after the fed position into the cache: the ring was written
    // long before it is played, so without this the next feed waits for memory.
    void prefetch_next(uint32_t bytes) const;
    // `count` bytes of the ring from `start` on, across its end if they reach it.
    void copy_out(uint32_t start, uint32_t count, uint8_t* dest) const;

    Ring ring_;
    Format format_;
    uint32_t block_;
    uint32_t size_;
    const StallState& stall_;
    uint32_t play_ = 0;
    uint32_t queued_ = 0;
    bool playing_ = false;
    bool looping_ = false;
    PlayObserver* observer_ = nullptr;
};

// Bytes of `ms` milliseconds at `frequency`, whole blocks, rounded down.
uint32_t bytes_for_ms(uint32_t ms, uint32_t frequency, uint32_t block);

}  // namespace dsound
