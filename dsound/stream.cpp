#include "dsound/stream.h"

#include <algorithm>
#include <cstring>

namespace dsound {

namespace {

// A position at most one lap past the ring's end, back inside it: a division costs more.
uint32_t wrap(uint64_t at, uint32_t size) {
    return static_cast<uint32_t>(at >= size ? at - size : at);
}

}  // namespace

BufferStream::BufferStream(Ring ring, const Format& format, const StallState& stall)
    : ring_(std::move(ring)),
      format_(format),
      block_(std::max<uint32_t>(1, format.block_align())),
      size_(static_cast<uint32_t>(ring_->size())),
      stall_(stall) {}

uint32_t BufferStream::take(uint32_t bytes, uint32_t& start) {
    if (!playing_ || size_ == 0 || stall_.active()) return 0;
    bytes -= bytes % block_;
    // Never hand out data the play cursor has not passed yet a second time.
    uint32_t room = size_ - queued_;
    const uint64_t fed_end = uint64_t{play_} + queued_;
    if (!looping_) room = fed_end >= size_ ? 0 : std::min<uint32_t>(room, size_ - fed_end);
    const uint32_t count = std::min(bytes, room);
    start = wrap(fed_end, size_);
    queued_ += count;
    return count;
}

void BufferStream::prefetch_next(uint32_t bytes) const {
    constexpr uint32_t kLine = 64;
    const uint32_t from = wrap(uint64_t{play_} + queued_, size_);
    const uint8_t* data = ring_->data();
    // `bytes` is at most the ring's size: one wrap at most.
    for (uint32_t i = 0; i < bytes; i += kLine) {
        const uint32_t at = from + i;
        __builtin_prefetch(data + (at < size_ ? at : at - size_));
    }
}

void BufferStream::copy_out(uint32_t start, uint32_t count, uint8_t* dest) const {
    const uint32_t first = std::min(count, size_ - start);
    std::memcpy(dest, ring_->data() + start, first);
    std::memcpy(dest + first, ring_->data(), count - first);
}

uint32_t BufferStream::feed(void* out, uint32_t bytes) {
    uint32_t start = 0;
    const uint32_t count = take(bytes, start);
    if (out != nullptr && count > 0) {
        copy_out(start, count, static_cast<uint8_t*>(out));
        prefetch_next(count);
    }
    return count;
}

const uint8_t* BufferStream::feed_view(uint8_t* scratch, uint32_t bytes, uint32_t& taken) {
    uint32_t start = 0;
    taken = take(bytes, start);
    if (taken == 0) return scratch;
    prefetch_next(taken);
    if (taken <= size_ - start) return ring_->data() + start;
    copy_out(start, taken, scratch);
    return scratch;
}

void BufferStream::consume(uint32_t bytes) {
    if (!playing_ || size_ == 0) return;
    // Whole blocks only, so the cursors never land inside a sample frame.
    bytes = std::min(bytes - bytes % block_, queued_);
    if (!looping_ && uint64_t{play_} + bytes >= size_) {
        if (observer_ != nullptr) observer_->played(play_, size_ - play_, size_);
        // The byte after the last one of a one-shot buffer is the start of the ring.
        play_ = 0;
        queued_ = 0;
        playing_ = false;
        if (observer_ != nullptr) observer_->stopped();
        return;
    }
    if (observer_ != nullptr) observer_->played(play_, bytes, size_);
    play_ = wrap(uint64_t{play_} + bytes, size_);
    queued_ -= bytes;
}

void BufferStream::start(bool looping) {
    playing_ = true;
    looping_ = looping;
    // What was fed stays fed, even past the end of a buffer that turns one-shot: a later looping
    // Play goes on after it instead of handing out the bytes after the wrap again.
}

void BufferStream::halt() {
    playing_ = false;
    queued_ = 0;
}

void BufferStream::seek(uint32_t position) {
    play_ = position;
    queued_ = 0;
}

void BufferStream::detach() {
    halt();
    play_ = 0;
    size_ = 0;
    ring_.reset();
}

uint32_t BufferStream::write_cursor(uint32_t lead) const {
    if (!playing_ || size_ == 0) return play_;
    uint64_t ahead = std::min(std::max(queued_, lead), size_);
    if (!looping_) ahead = std::min<uint64_t>(ahead, size_ - play_);
    return wrap(play_ + ahead, size_);
}

uint32_t bytes_for_ms(uint32_t ms, uint32_t frequency, uint32_t block) {
    const uint64_t frames = uint64_t{ms} * frequency / 1000;
    return static_cast<uint32_t>(frames * block);
}

}  // namespace dsound
