/*
 * Keeps a ring of captured bytes that a source fills and the client reads in place through locked
 * regions. Data moves from source to ring in take_in alone, which the position and status queries
 * and Stop run first, so their answers include what has just arrived. The core's mutex guards the
 * cursor, the capturing and looping flags and the list of locks. Each interface has its own
 * reference count, and a common total decides when the object is deleted.
 */
#include "dsound/capture_buffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "dsound/capture_description.h"

namespace dsound {

namespace {

// Captured data is copied in periods of this length, so the capture cursor leads by less.
constexpr uint32_t kPeriodMs = 10;

}  // namespace

// The description is checked before anything reads its format, and the source is opened before the
// buffer is made, so a device that cannot open leaves nothing behind. `*out` is written only on
// success.
HRESULT CaptureBuffer::create(std::shared_ptr<CaptureCore> core, const DSCBUFFERDESC* desc,
                              bool version8, IDirectSoundCaptureBuffer** out) {
    std::string why;
    const HRESULT valid = check_capture_description(desc, version8, &why);
    if (valid != DS_OK) return valid;
    const WaveRecord record = record_of(*desc->lpwfxFormat);
    const uint32_t bytes = capture_buffer_bytes(*desc);
    const Format format = to_format(record);
    HRESULT opened = DS_OK;
    // The source is told the ring's length in frames: 17640 bytes of 16-bit stereo, at 4 bytes a
    // block, are 4410 frames.
    auto source = core->driver().open(format, bytes / format.block_align(), &opened, &why);
    // A source that fails without giving a reason must not turn into DS_OK, or the caller would
    // take an unset pointer for a buffer.
    if (!source) return opened == DS_OK ? DSERR_GENERIC : opened;
    auto* buffer =
        new (std::nothrow) CaptureBuffer(core, desc->dwFlags, record, bytes, std::move(source));
    if (buffer == nullptr) return DSERR_OUTOFMEMORY;
    core->add(buffer);
    *out = buffer;
    return DS_OK;
}

// ring_ reads format_ and notifier_ reads core_, so those two members must be declared first. The
// parameter `core` is already moved from when the notifier is set up.
CaptureBuffer::CaptureBuffer(std::shared_ptr<CaptureCore> core, DWORD flags,
                             const WaveRecord& record, uint32_t bytes,
                             std::unique_ptr<CaptureSource> source)
    : core_(std::move(core)),
      flags_(flags),
      record_(record),
      format_(to_format(record)),
      ring_(bytes, silence_byte(format_)),
      source_(std::move(source)),
      notifier_(core_->events()) {}

// Leaves the core under its mutex, so nobody who walks the buffers under that lock meets a
// half-destroyed one. The source is stopped directly, not through end_capture, so no stop event is
// signalled. core_ outlives the guard because members go after the body.
CaptureBuffer::~CaptureBuffer() {
    std::lock_guard lock(core_->mutex);
    if (capturing_) source_->stop();
    core_->remove(this);
}

HRESULT CaptureBuffer::QueryInterface(REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (riid == IID_IUnknown || riid == IID_IDirectSoundCaptureBuffer ||
        riid == IID_IDirectSoundCaptureBuffer8) {
        // IUnknown gets the same pointer as the buffer interfaces, and the notification interface
        // forwards its queries here, so COM's identity rule holds whichever interface is asked.
        AddRef();
        *object = static_cast<IDirectSoundCaptureBuffer8*>(this);
        return S_OK;
    }
    if (riid == IID_IDirectSoundNotify) {
        notify_.AddRef();
        *object = &notify_;
        return S_OK;
    }
    return E_NOINTERFACE;
}

// The total goes up before the interface's own count, so it never lags behind a reference already
// visible there.
ULONG CaptureBuffer::add_one(std::atomic<ULONG>& count) {
    all_refs_.fetch_add(1);
    return count.fetch_add(1) + 1;
}

// Lowers one interface's count without letting it pass below 0; a failed exchange reloads `now`
// and tests again. With one reference on each interface, releasing the buffer returns 0 but only
// brings the total from 2 to 1, and the object lives until the notification interface is released
// too.
ULONG CaptureBuffer::release_one(std::atomic<ULONG>& count) {
    ULONG now = count.load();
    do {
        if (now == 0) return 0;  // released once too often: nothing to give back
    } while (!count.compare_exchange_weak(now, now - 1));
    if (all_refs_.fetch_sub(1) == 1) delete this;
    // Uses the local copy, since the object may be gone by now.
    return now - 1;
}

ULONG CaptureBuffer::AddRef() {
    return add_one(buffer_refs_);
}

ULONG CaptureBuffer::Release() {
    return release_one(buffer_refs_);
}

HRESULT CaptureBuffer::GetCaps(DSCBCAPS* caps) {
    if (caps == nullptr || caps->dwSize != sizeof(DSCBCAPS)) return DSERR_INVALIDPARAM;
    caps->dwFlags = flags_;
    caps->dwBufferBytes = static_cast<DWORD>(ring_.size());
    caps->dwReserved = 0;
    return DS_OK;
}

// Call with the core's mutex held. Copies whole periods unless `all` is set: at 44100 Hz a period
// is 441 frames, so of 1000 available 882 are copied and 118 stay with the source. The minimum of
// 1 keeps very low rates from dividing by zero.
void CaptureBuffer::take_in(bool all) {
    if (!capturing_) return;
    const uint32_t block = format_.block_align();
    const uint32_t size = static_cast<uint32_t>(ring_.size());
    const uint32_t period = std::max<uint32_t>(1, format_.rate * kPeriodMs / 1000);
    // A source far ahead (a device that delivers faster than it captures) is taken in at most
    // one ring a call: older data would be overwritten anyway.
    uint32_t frames = std::min(source_->available(), size / block);
    // The end of a buffer that does not loop is taken in at once, whatever the period.
    const bool to_end = !looping_ && frames >= (size - read_) / block;
    if (!all && !to_end) frames -= frames % period;
    // Each pass stops at the ring's end. With 4410 frames in the ring, the cursor at frame 4000
    // and 882 to copy, the passes take 410 and then 472. Without looping, end_capture clears
    // capturing_ and the second pass does not happen.
    while (frames > 0 && capturing_) {
        const uint32_t part = std::min(frames, (size - read_) / block);
        source_->read(ring_.data() + read_, part);
        const uint32_t from = read_;
        read_ += part * block;
        frames -= part;
        // Comes before the wrap, so the reported span never crosses the ring's end, and events on
        // the last bytes precede the stop events.
        notifier_.played(from, part * block, size);
        if (read_ == size) {
            read_ = 0;
            if (!looping_) end_capture();
        }
    }
}

// Call only while capturing and with the mutex held, so that the stop events are signalled once
// for each run.
void CaptureBuffer::end_capture() {
    capturing_ = false;
    source_->stop();
    notifier_.stopped();
}

HRESULT CaptureBuffer::GetCurrentPosition(DWORD* capture, DWORD* read) {
    if (capture == nullptr && read == nullptr) return DSERR_INVALIDPARAM;
    std::lock_guard lock(core_->mutex);
    take_in();
    const uint32_t size = static_cast<uint32_t>(ring_.size());
    uint32_t ahead = 0;
    if (capturing_) {
        const uint64_t pending = uint64_t{source_->available()} * format_.block_align();
        // Held below a full ring, or the capture cursor would lap the read cursor and seem to have
        // nothing pending. In a looping ring of 17640 bytes, a read cursor at 17600 with 400 bytes
        // pending puts the capture cursor at 360.
        ahead = static_cast<uint32_t>(std::min<uint64_t>(pending, size - 1));
        if (!looping_) ahead = std::min(ahead, size - read_);
    }
    if (capture != nullptr) *capture = (read_ + ahead) % size;
    if (read != nullptr) *read = read_;
    return DS_OK;
}

HRESULT CaptureBuffer::GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) {
    return copy_format(record_, format, size, written);
}

HRESULT CaptureBuffer::GetStatus(DWORD* status) {
    if (status == nullptr) return DSERR_INVALIDPARAM;
    std::lock_guard lock(core_->mutex);
    // Taking data in first may itself end a buffer that does not loop, which then reports 0.
    take_in();
    *status = capturing_ ? DSCBSTATUS_CAPTURING | (looping_ ? DSCBSTATUS_LOOPING : 0) : 0;
    return DS_OK;
}

HRESULT CaptureBuffer::Initialize(IDirectSoundCapture*, const DSCBUFFERDESC*) {
    return DSERR_ALREADYINITIALIZED;
}

// Hands out pointers into the ring itself and notes them for Unlock; capture is not paused.
// DSCBLOCK_ENTIREBUFFER replaces the length but not the offset: offset 1000 in 17640 bytes gives
// regions of 16640 and 1000.
HRESULT CaptureBuffer::Lock(DWORD offset, DWORD bytes, void** region1, DWORD* bytes1,
                            void** region2, DWORD* bytes2, DWORD flags) {
    if (region1 == nullptr || bytes1 == nullptr) return DSERR_INVALIDPARAM;
    if (region2 != nullptr && bytes2 == nullptr) return DSERR_INVALIDPARAM;
    std::lock_guard lock(core_->mutex);
    const uint32_t size = static_cast<uint32_t>(ring_.size());
    if ((flags & DSCBLOCK_ENTIREBUFFER) != 0) bytes = size;
    if (offset >= size || bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;
    const DWORD first = std::min<DWORD>(bytes, size - offset);
    const DWORD second = region2 != nullptr ? bytes - first : 0;
    const LockedRegion locked{ring_.data() + offset, first, second > 0 ? ring_.data() : nullptr,
                              second};
    locks_.push_back(locked);
    *region1 = locked.region1;
    *bytes1 = locked.bytes1;
    if (region2 != nullptr) {
        *region2 = locked.region2;
        *bytes2 = locked.bytes2;
    }
    return DS_OK;
}

HRESULT CaptureBuffer::Unlock(void* region1, DWORD bytes1, void* region2, DWORD bytes2) {
    std::lock_guard lock(core_->mutex);
    // Both pointers must match one earlier Lock, a null second region included. The client may
    // name fewer bytes than it was given, but not more; a refused call keeps the lock.
    auto it = std::find_if(locks_.begin(), locks_.end(), [&](const LockedRegion& l) {
        return l.region1 == region1 && l.region2 == region2;
    });
    if (it == locks_.end() || bytes1 > it->bytes1 || bytes2 > it->bytes2) {
        return DSERR_INVALIDPARAM;
    }
    locks_.erase(it);
    return DS_OK;
}

// Capture goes on from where the read cursor stands: where Stop left it, or 0 after a buffer ran
// to its end.
HRESULT CaptureBuffer::Start(DWORD flags) {
    std::lock_guard lock(core_->mutex);
    looping_ = (flags & DSCBSTART_LOOPING) != 0;
    if (!capturing_) {
        source_->start();
        capturing_ = true;
    }
    return DS_OK;
}

HRESULT CaptureBuffer::Stop() {
    std::lock_guard lock(core_->mutex);
    take_in(true);
    // Tested again because take_in may have reached the end and stopped already; a second
    // end_capture would repeat the stop events.
    if (capturing_) end_capture();
    return DS_OK;
}

HRESULT CaptureBuffer::GetObjectInPath(REFGUID, DWORD, REFGUID, void** out) {
    if (out == nullptr) return DSERR_INVALIDPARAM;
    if ((flags_ & DSCBCAPS_CTRLFX) == 0) return DSERR_CONTROLUNAVAIL;
    return DSERR_OBJECTNOTFOUND;
}

HRESULT CaptureBuffer::GetFXStatus(DWORD count, DWORD* results) {
    if ((flags_ & DSCBCAPS_CTRLFX) == 0) return DSERR_CONTROLUNAVAIL;
    // The buffer has no effects, so there is no status to give for any.
    if (count > 0 || results == nullptr) return DSERR_INVALIDPARAM;
    return DS_OK;
}

HRESULT CaptureBuffer::Notify::QueryInterface(REFIID riid, void** object) {
    return owner_.QueryInterface(riid, object);
}

// Counts on notify_refs_ and the common total, so a client holding only this interface keeps the
// whole buffer alive.
ULONG CaptureBuffer::Notify::AddRef() {
    return owner_.add_one(owner_.notify_refs_);
}

ULONG CaptureBuffer::Notify::Release() {
    return owner_.release_one(owner_.notify_refs_);
}

HRESULT CaptureBuffer::Notify::SetNotificationPositions(DWORD count,
                                                        const DSBPOSITIONNOTIFY* positions) {
    if (count > 0 && positions == nullptr) return DSERR_INVALIDPARAM;
    if (count > DSBNOTIFICATIONS_MAX) return DSERR_INVALIDPARAM;
    std::lock_guard lock(owner_.core_->mutex);
    // Tested under the lock that Start also takes, so capture cannot begin between this test and
    // the new positions.
    if (owner_.capturing_) return DSERR_INVALIDCALL;
    const uint32_t size = static_cast<uint32_t>(owner_.ring_.size());
    for (DWORD i = 0; i < count; ++i) {
        const DSBPOSITIONNOTIFY& p = positions[i];
        if ((p.dwOffset != DSBPN_OFFSETSTOP && p.dwOffset >= size) || p.hEventNotify == nullptr) {
            return DSERR_INVALIDPARAM;
        }
    }
    owner_.notifier_.set(positions, count);
    return DS_OK;
}

}  // namespace dsound
