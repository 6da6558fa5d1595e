// IDirectSoundBuffer of a secondary buffer: ring, cursors, lock regions, playback controls.
#include "dsound/sound_buffer.h"

#include <algorithm>
#include <cstring>

#include "dsound/call_scope.h"
#include "dsound/device_impl.h"
#include "dsound/lock_regions.h"
#include "dsound/validation.h"

namespace dsound {

namespace {

// Carries out a client's calls on one secondary buffer and the device's own operations on it.
// Client calls open a CallScope, pass the prologue and have their arguments checked before the
// buffer changes. Settings are kept in params_ and reach the voice through push_params, while the
// stream holds the cursors and the playing state over the shared ring. The voice can be gone while
// the object lives on, so code that uses it tests it first. Four reference counts, one for each
// interface, decide together when destroy() runs.
constexpr DWORD kLockFlags = DSBLOCK_FROMWRITECURSOR | DSBLOCK_ENTIREBUFFER;
// Voice-management flags of Play, valid only on a DSBCAPS_LOCDEFER buffer.
constexpr DWORD kPlayDeferFlags = DSBPLAY_LOCHARDWARE | DSBPLAY_LOCSOFTWARE |
                                  DSBPLAY_TERMINATEBY_TIME | DSBPLAY_TERMINATEBY_DISTANCE |
                                  DSBPLAY_TERMINATEBY_PRIORITY;
// Bits 1 to 5, 0x02 + 0x04 + 0x08 + 0x10 + 0x20. Bit 0 is DSBPLAY_LOOPING, which Play allows on
// every buffer and so adds separately.
static_assert(kPlayDeferFlags == 0x3E);
// The write cursor leads the play cursor by this much audio.
constexpr uint32_t kLeadMs = 10;

HRESULT refuse_control(CallScope& call, const char* flag) {
    return call.refuse(DSERR_CONTROLUNAVAIL, "the buffer was made without %s", flag);
}

}  // namespace

// Members are initialised in the order the class declares them, so ring_ and format_ are ready
// when stream_ takes them. The parameters are filled in before create_voice, which gives the voice
// its true rate and 3D state from the start. voice_ may still be null afterwards; has_voice()
// tells the device so.
SoundBuffer::SoundBuffer(DeviceImpl& device, DWORD flags, const WaveRecord& format, Ring ring,
                         bool hardware)
    : device_(device),
      flags_(flags),
      wave_(format),
      format_(to_format(format)),
      ring_(std::move(ring)),
      stream_(ring_, format_, device.stall_state()),
      buffer3d_(*this),
      notify_(*this),
      property_set_(*this),
      notifier_(device.event_signal()),
      hardware_(hardware) {
    params_.frequency = format_.rate;
    params_.spatial = spatial();
    params_.mute_at_max = (flags_ & DSBCAPS_MUTE3DATMAXDISTANCE) != 0;
    params_.params3d = default_buffer3d();
    stream_.observe(&notifier_);
    voice_ = device_.renderer().create_voice(stream_, params_);
}

SoundBuffer::~SoundBuffer() {
    // Left to the implicit order, notifier_ would be destroyed before voice_, as it is declared
    // later. Resetting here lets the voice go while the stream and its observer both still exist.
    voice_.reset();
}

void SoundBuffer::halt() {
    // Read before the stream is halted, as the answer is lost afterwards. Halting an idle buffer
    // signals no stop event.
    const bool was_playing = stream_.playing();
    stream_.halt();
    if (was_playing) notifier_.stopped();
}

// Takes the parts down from the user to the used: the voice reads the stream, and the stream reads
// the ring. The device is told last, and nothing of this object is touched after that call.
void SoundBuffer::destroy() {
    alive_ = false;
    voice_.reset();
    stream_.detach();
    ring_.reset();
    locks_.clear();
    device_.buffer_destroyed(*this);
}

void SoundBuffer::disconnect() {
    voice_.reset();
    stream_.detach();
    // A pointer from a Lock the client never undid stays writable, to no effect.
    if (locks_.empty()) ring_.reset();
}

uint32_t SoundBuffer::lead_bytes() const {
    // Follows the current frequency, not the format's rate, so SetFrequency changes the lead too.
    // With 4-byte blocks at 44100 Hz, 10 ms is 441 blocks or 1764 bytes; at 22050 Hz it is about
    // half that. The lead is at least one block, however low the rate.
    return std::max(format_.block_align(),
                    bytes_for_ms(kLeadMs, params_.frequency, format_.block_align()));
}

void SoundBuffer::cursors(DWORD& play, DWORD& write) const {
    play = stream_.play_cursor();
    write = stream_.write_cursor(lead_bytes());
}

void SoundBuffer::reported_cursors(DWORD& play, DWORD& write) const {
    const StallState& stall = device_.stall_state();
    // The snapshot counts only for the stall it was taken in. One left from an earlier stall has
    // another epoch, and the live cursors are reported instead.
    if (stall.active() && frozen_.epoch == stall.epoch) {
        play = frozen_.play;
        write = frozen_.write;
        return;
    }
    cursors(play, write);
}

void SoundBuffer::freeze(uint64_t epoch) {
    frozen_.epoch = epoch;
    // Must read the live cursors: with the epoch already set, reported_cursors could hand back the
    // old snapshot.
    cursors(frozen_.play, frozen_.write);
}

// Called after the buffer's position or playing state was changed. Without it, a client that seeks
// to 0 during a stall would go on reading the position frozen before the seek. Does nothing when
// no stall is active.
void SoundBuffer::refreeze() {
    const StallState& stall = device_.stall_state();
    if (stall.active()) freeze(stall.epoch);
}

void SoundBuffer::push_params() {
    // There is no voice after disconnect(). The setting still stays in params_, where the getters
    // find it.
    if (voice_) voice_->set_params(params_);
}

// Both kinds of setting are committed before either result is tested, so a 3D change cannot leave
// an EAX change waiting. The voice then gets one update holding both, or none when nothing was
// pending.
bool SoundBuffer::commit_deferred() {
    const bool ds3d = pending_.commit(params_.params3d);
    const bool eax = eax_.changed;
    if (eax) {
        eax_.changed = false;
        eax_.committed = eax_.pending;
        params_.eax = eax_.committed;
    }
    if (!ds3d && !eax) return false;
    push_params();
    return true;
}

// Deferred 3D settings stay in pending_ until commit_deferred().
void SoundBuffer::commit_eax() {
    if (!eax_.changed) return;
    eax_.changed = false;
    eax_.committed = eax_.pending;
    params_.eax = eax_.committed;
    push_params();
}

void SoundBuffer::copy_settings_from(const SoundBuffer& other) {
    params_ = other.params_;
    // Copied whole, so EAX settings still waiting for a commit come along with their changed flag.
    // Pending 3D settings are not copied; only the committed ones in params_ are.
    eax_ = other.eax_;
    push_params();
}

// Stops the sound first, then has the voice drop what it had already taken. From here on Lock and
// Play answer DSERR_BUFFERLOST until Restore clears lost_. The ring may be shared with duplicates,
// which then hold silence as well.
void SoundBuffer::lose() {
    halt();
    if (voice_) voice_->flush();
    lost_ = true;
    // The memory is gone; what Restore gives back holds silence until the client refills it.
    if (ring_) std::fill(ring_->begin(), ring_->end(), silence_byte(format_));
    refreeze();
}

// Hands out one of four interfaces of the same object and raises only that interface's count.
// IUnknown is answered with the buffer interface and counted in refs_, so its Release must go
// through the buffer.
HRESULT SoundBuffer::query(REFIID riid, void** object) {
    if (riid == IID_IUnknown || riid == IID_IDirectSoundBuffer ||
        (riid == IID_IDirectSoundBuffer8 && device_.version8())) {
        ++refs_;
        *object = buffer_interface();
        return DS_OK;
    }
    if (riid == IID_IDirectSoundNotify && (flags_ & DSBCAPS_CTRLPOSITIONNOTIFY) != 0) {
        ++refs_notify_;
        *object = notify_interface();
        return DS_OK;
    }
    if (riid == IID_IKsPropertySet) {
        ++refs_props_;
        *object = property_set_interface();
        return DS_OK;
    }
    // The fault is asked about before spatial(), so a request made on a 2D buffer asks for it too.
    // Either way the caller gets DSERR_NOINTERFACE.
    if (riid == IID_IDirectSound3DBuffer && !device_.take_query_3d_fault() && spatial()) {
        ++refs3d_;
        *object = buffer3d_interface();
        return DS_OK;
    }
    *object = nullptr;
    return DSERR_NOINTERFACE;
}

// `count` is one of the four counters. With refs_ and refs3d_ both at 1, releasing the buffer
// returns 0 yet keeps the object, and the 3D interface's Release then destroys it. The result is
// copied to `left` first, so that the counter is not read after destroy().
ULONG SoundBuffer::release_interface(ULONG& count, const char* kind) {
    if (!alive_ || count == 0) {
        device_.note_misuse(std::string("Release of a ") + kind + " with no reference left");
        return 0;
    }
    const ULONG left = --count;
    if (refs_ == 0 && refs3d_ == 0 && refs_notify_ == 0 && refs_props_ == 0) destroy();
    return left;
}

HRESULT SoundBuffer::QueryInterface(REFIID riid, void** object) {
    CallScope call(device_, buffer_interface(), "QueryInterface");
    call.args([&] { return iid_text(riid); });
    if (object == nullptr) return call.done(DSERR_INVALIDPARAM);
    *object = nullptr;
    // Asks for a reference on this very interface. Most other methods here ask only for alive_, so
    // they go on working while another interface keeps the object.
    if (auto r = call.prologue(alive_ && refs_ > 0)) return *r;
    return call.done(query(riid, object));
}

ULONG SoundBuffer::AddRef() {
    CallScope call(device_, buffer_interface(), "AddRef");
    if (!alive_ || refs_ == 0) {
        device_.note_misuse("AddRef of a released buffer");
        return 0;
    }
    return ++refs_;
}

ULONG SoundBuffer::Release() {
    CallScope call(device_, buffer_interface(), "Release");
    return release_interface(refs_, "buffer");
}

HRESULT SoundBuffer::GetCaps(DSBCAPS* caps) {
    CallScope call(device_, buffer_interface(), "GetCaps");
    if (auto r = call.prologue(alive_)) return *r;
    // The client must fill in dwSize before the call; a larger or smaller structure is refused,
    // not partly filled.
    if (caps == nullptr || caps->dwSize != sizeof(DSBCAPS)) return call.done(DSERR_INVALIDPARAM);
    // Exactly one location flag is added to the creation flags, even for a DSBCAPS_LOCDEFER buffer
    // not yet placed. GetStatus is the one that shows whether it has been.
    caps->dwFlags = flags_ | (hardware_ ? DSBCAPS_LOCHARDWARE : DSBCAPS_LOCSOFTWARE);
    caps->dwBufferBytes = stream_.size();
    caps->dwUnlockTransferRate = 0;
    caps->dwPlayCpuOverhead = 0;
    return call.done(DS_OK);
}

HRESULT SoundBuffer::GetCurrentPosition(DWORD* play, DWORD* write) {
    CallScope call(device_, buffer_interface(), "GetCurrentPosition");
    if (auto r = call.prologue(alive_)) return *r;
    DWORD p = 0;
    DWORD w = 0;
    reported_cursors(p, w);
    // Either pointer may be null, and a call with both null still succeeds.
    if (play != nullptr) *play = p;
    if (write != nullptr) *write = w;
    return call.done(DS_OK);
}

HRESULT SoundBuffer::GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) {
    CallScope call(device_, buffer_interface(), "GetFormat");
    if (auto r = call.prologue(alive_)) return *r;
    return call.done(copy_format(wave_, format, size, written));
}

HRESULT SoundBuffer::GetVolume(LONG* volume) {
    CallScope call(device_, buffer_interface(), "GetVolume");
    if (auto r = call.prologue(alive_)) return *r;
    if (volume == nullptr) return call.done(DSERR_INVALIDPARAM);
    // Tested after the pointer, so a null pointer gives DSERR_INVALIDPARAM even on a buffer
    // without the control. GetPan and GetFrequency keep the same order.
    if ((flags_ & DSBCAPS_CTRLVOLUME) == 0) return refuse_control(call, "DSBCAPS_CTRLVOLUME");
    *volume = params_.volume;
    return call.done(DS_OK);
}

HRESULT SoundBuffer::GetPan(LONG* pan) {
    CallScope call(device_, buffer_interface(), "GetPan");
    if (auto r = call.prologue(alive_)) return *r;
    if (pan == nullptr) return call.done(DSERR_INVALIDPARAM);
    if ((flags_ & DSBCAPS_CTRLPAN) == 0) return refuse_control(call, "DSBCAPS_CTRLPAN");
    *pan = params_.pan;
    return call.done(DS_OK);
}

HRESULT SoundBuffer::GetFrequency(DWORD* frequency) {
    CallScope call(device_, buffer_interface(), "GetFrequency");
    if (auto r = call.prologue(alive_)) return *r;
    if (frequency == nullptr) return call.done(DSERR_INVALIDPARAM);
    if ((flags_ & DSBCAPS_CTRLFREQUENCY) == 0) return refuse_control(call, "DSBCAPS_CTRLFREQUENCY");
    *frequency = params_.frequency;
    return call.done(DS_OK);
}

HRESULT SoundBuffer::GetStatus(DWORD* status) {
    CallScope call(device_, buffer_interface(), "GetStatus");
    if (auto r = call.prologue(alive_)) return *r;
    if (status == nullptr) return call.done(DSERR_INVALIDPARAM);
    DWORD s = 0;
    if (stream_.playing()) {
        s |= DSBSTATUS_PLAYING;
        // Looping is reported only along with playing: a stopped buffer shows neither, whatever
        // its last Play asked for.
        if (stream_.looping()) s |= DSBSTATUS_LOOPING;
    }
    // Placement is reported only for deferred buffers (documented so), once they are placed:
    // always in software.
    if (placed_) s |= DSBSTATUS_LOCSOFTWARE;
    if (lost_) s |= DSBSTATUS_BUFFERLOST;
    *status = s;
    return call.done(DS_OK);
}

HRESULT SoundBuffer::Initialize(IDirectSound* ds, const DSBUFFERDESC* desc) {
    (void)ds;
    (void)desc;
    CallScope call(device_, buffer_interface(), "Initialize");
    if (auto r = call.prologue(alive_)) return *r;
    return call.done(DSERR_ALREADYINITIALIZED);
}

HRESULT SoundBuffer::Lock(DWORD offset, DWORD bytes, void** region1, DWORD* bytes1, void** region2,
                          DWORD* bytes2, DWORD flags) {
    CallScope call(device_, buffer_interface(), "Lock");
    call.args([&] {
        return std::to_string(offset) + ", " + std::to_string(bytes) + ", " + std::to_string(flags);
    });
    // A failed Lock, injected or not, hands out no region.
    if (region1 != nullptr) *region1 = nullptr;
    if (bytes1 != nullptr) *bytes1 = 0;
    if (region2 != nullptr) *region2 = nullptr;
    if (bytes2 != nullptr) *bytes2 = 0;
    if (auto r = call.prologue(alive_)) return *r;
    if (region1 == nullptr || bytes1 == nullptr) {
        return call.refuse(DSERR_INVALIDPARAM, "no first region or byte count");
    }
    if (region2 != nullptr && bytes2 == nullptr) {
        return call.refuse(DSERR_INVALIDPARAM, "a second region without its byte count");
    }
    if ((flags & ~kLockFlags) != 0) {
        return call.refuse(DSERR_INVALIDPARAM, "unknown lock flags 0x%X",
                           unsigned(flags & ~kLockFlags));
    }
    if (lost_) return call.refuse(DSERR_BUFFERLOST, "the buffer is lost until Restore");

    const uint32_t size = stream_.size();
    // Each flag replaces one argument, and they can be combined. With an 8000-byte ring and the
    // write cursor at 6000, both flags give offset 6000 and 8000 bytes, whatever the client
    // passed.
    if ((flags & DSBLOCK_ENTIREBUFFER) != 0) bytes = size;
    if ((flags & DSBLOCK_FROMWRITECURSOR) != 0) {
        DWORD play = 0;
        // Takes the reported write cursor, so during a stall the lock starts where
        // GetCurrentPosition says it would.
        reported_cursors(play, offset);
    }
    LockedRegion locked{};
    const HRESULT valid =
        lock_regions(call, ring_->data(), size, offset, bytes, region2 != nullptr, locked);
    if (valid != DS_OK) return valid;
    // Recorded only once the lock is valid. Unlock is checked against this list, and disconnect()
    // keeps the ring while an entry remains.
    locks_.push_back(locked);
    *region1 = locked.region1;
    *bytes1 = locked.bytes1;
    if (region2 != nullptr) {
        *region2 = locked.region2;
        *bytes2 = locked.bytes2;
    }
    return call.done(DS_OK);
}

HRESULT SoundBuffer::Unlock(void* region1, DWORD bytes1, void* region2, DWORD bytes2) {
    CallScope call(device_, buffer_interface(), "Unlock");
    call.args([&] {
        return region_text(region1, ring_.get()) + ", " + std::to_string(bytes1) + ", " +
               region_text(region2, ring_.get()) + ", " + std::to_string(bytes2);
    });
    if (auto r = call.prologue(alive_)) return *r;
    const HRESULT valid = unlock_regions(call, locks_, region1, bytes1, region2, bytes2);
    return valid != DS_OK ? valid : call.done(DS_OK);
}

HRESULT SoundBuffer::Play(DWORD reserved, DWORD priority, DWORD flags) {
    CallScope call(device_, buffer_interface(), "Play");
    call.args([&] {
        std::string f = (flags & DSBPLAY_LOOPING) != 0 ? "LOOPING" : "0";
        // The log names looping only when it stands alone; with other bits set, the whole value is
        // shown in hex.
        if ((flags & ~DSBPLAY_LOOPING) != 0) f = hex_text(flags);
        return std::to_string(reserved) + ", " + std::to_string(priority) + ", " + f;
    });
    if (auto r = call.prologue(alive_)) return *r;
    const bool deferred = (flags_ & DSBCAPS_LOCDEFER) != 0;
    if (reserved != 0)
        return call.refuse(DSERR_INVALIDPARAM, "reserved %u != 0", unsigned(reserved));
    if (priority != 0 && !deferred) {
        return call.refuse(DSERR_INVALIDPARAM, "priority %u without DSBCAPS_LOCDEFER",
                           unsigned(priority));
    }
    // An ordinary buffer given LOOPING with LOCHARDWARE, 0x3, is refused here and the message
    // shows the extra 0x2. A deferred buffer passes this test with the same flags and is refused
    // by the next one, with DSERR_CONTROLUNAVAIL.
    const DWORD allowed = DSBPLAY_LOOPING | (deferred ? kPlayDeferFlags : 0);
    if ((flags & ~allowed) != 0) {
        return call.refuse(DSERR_INVALIDPARAM, "play flags 0x%X not allowed here",
                           unsigned(flags & ~allowed));
    }
    // A deferred buffer is always placed in software.
    if ((flags & DSBPLAY_LOCHARDWARE) != 0) {
        return call.refuse(DSERR_CONTROLUNAVAIL, "no hardware to place the buffer in");
    }
    if (lost_) return call.refuse(DSERR_BUFFERLOST, "the buffer is lost until Restore");
    stream_.start((flags & DSBPLAY_LOOPING) != 0);
    // Makes GetStatus report DSBSTATUS_LOCSOFTWARE from now on; Stop does not clear it.
    if (deferred) placed_ = true;
    refreeze();
    return call.done(DS_OK);
}

HRESULT SoundBuffer::SetCurrentPosition(DWORD position) {
    CallScope call(device_, buffer_interface(), "SetCurrentPosition");
    call.args([&] { return std::to_string(position); });
    if (auto r = call.prologue(alive_)) return *r;
    if (position >= stream_.size()) {
        return call.refuse(DSERR_INVALIDPARAM, "position %u >= buffer length %u",
                           unsigned(position), unsigned(stream_.size()));
    }
    // Rounded down to a whole block, so that playback cannot start in the middle of a sample: with
    // 4-byte blocks, position 1003 becomes 1000.
    stream_.seek(position - position % stream_.block());
    // The voice may still hold audio taken from the old position, which would otherwise be heard
    // after the seek.
    if (voice_) voice_->flush();
    refreeze();
    return call.done(DS_OK);
}

HRESULT SoundBuffer::SetFormat(const WAVEFORMATEX* format) {
    (void)format;
    CallScope call(device_, buffer_interface(), "SetFormat");
    if (auto r = call.prologue(alive_)) return *r;
    return call.refuse(DSERR_INVALIDCALL, "only the primary buffer's format can change");
}

HRESULT SoundBuffer::SetVolume(LONG volume) {
    CallScope call(device_, buffer_interface(), "SetVolume");
    call.args([&] { return std::to_string(volume); });
    if (auto r = call.prologue(alive_)) return *r;
    if ((flags_ & DSBCAPS_CTRLVOLUME) == 0) return refuse_control(call, "DSBCAPS_CTRLVOLUME");
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) {
        return call.refuse(DSERR_INVALIDPARAM, "volume %ld outside %d..%d", long(volume),
                           DSBVOLUME_MIN, DSBVOLUME_MAX);
    }
    params_.volume = volume;
    push_params();
    return call.done(DS_OK);
}

HRESULT SoundBuffer::SetPan(LONG pan) {
    CallScope call(device_, buffer_interface(), "SetPan");
    call.args([&] { return std::to_string(pan); });
    if (auto r = call.prologue(alive_)) return *r;
    if ((flags_ & DSBCAPS_CTRLPAN) == 0) return refuse_control(call, "DSBCAPS_CTRLPAN");
    if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) {
        return call.refuse(DSERR_INVALIDPARAM, "pan %ld outside %d..%d", long(pan), DSBPAN_LEFT,
                           DSBPAN_RIGHT);
    }
    params_.pan = pan;
    push_params();
    return call.done(DS_OK);
}

HRESULT SoundBuffer::SetFrequency(DWORD frequency) {
    CallScope call(device_, buffer_interface(), "SetFrequency");
    call.args([&] { return std::to_string(frequency); });
    if (auto r = call.prologue(alive_)) return *r;
    if ((flags_ & DSBCAPS_CTRLFREQUENCY) == 0) return refuse_control(call, "DSBCAPS_CTRLFREQUENCY");
    // Replaced before the range test, which would refuse DSBFREQUENCY_ORIGINAL, a zero. The real
    // rate is stored, so GetFrequency then returns 22050, say, and not 0.
    if (frequency == DSBFREQUENCY_ORIGINAL) frequency = format_.rate;
    if (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX) {
        return call.refuse(DSERR_INVALIDPARAM, "frequency %u outside %u..%u", unsigned(frequency),
                           unsigned(DSBFREQUENCY_MIN), unsigned(DSBFREQUENCY_MAX));
    }
    params_.frequency = frequency;
    push_params();
    return call.done(DS_OK);
}

HRESULT SoundBuffer::Stop() {
    CallScope call(device_, buffer_interface(), "Stop");
    if (auto r = call.prologue(alive_)) return *r;
    halt();
    // Done even when the buffer was not playing, since a buffer that is already stopped may have
    // left audio with its voice.
    if (voice_) voice_->flush();
    refreeze();
    return call.done(DS_OK);
}

HRESULT SoundBuffer::Restore() {
    CallScope call(device_, buffer_interface(), "Restore");
    if (auto r = call.prologue(alive_)) return *r;
    // While the client writes the primary buffer, no secondary buffer can be played.
    if (device_.cooperative_level() == DSSCL_WRITEPRIMARY) return call.done(DSERR_BUFFERLOST);
    // Only lifts the refusal in Lock and Play. Playback does not resume and the old sound does not
    // return: the client has to fill the ring and call Play again. On a buffer that was not lost,
    // this changes nothing.
    lost_ = false;
    return call.done(DS_OK);
}

}  // namespace dsound
