// The primary buffer: its format is the renderer's output format; its cursors only mark time.
#include "dsound/primary_buffer.h"

#include <algorithm>
#include <cstring>

#include "dsound/call_scope.h"
#include "dsound/device_impl.h"
#include "dsound/stream.h"
#include "dsound/validation.h"

namespace dsound {

namespace {

constexpr uint32_t kPrimaryMs = 250;  // notional size of the primary ring
// How far the write cursor is reported ahead of the play cursor.
constexpr uint32_t kLeadMs = 10;
// The size is kept whole blocks of every format SetFormat takes up to two channels of 32 bits
// (blocks of 1, 2, 3, 4, 6 and 8 bytes), so it never changes under the client.
constexpr uint32_t kWholeBlocks = 24;

}  // namespace

// Rounds the size down to a multiple of 24: 250 ms of 44100 Hz 16-bit stereo is 44100 bytes, which
// becomes 1837 * 24 = 44088. The listener and the property set are handed *this while it is still
// being built, which works because their constructors only keep the reference.
PrimaryBuffer::PrimaryBuffer(DeviceImpl& device, const Format& format)
    : device_(device),
      format_(format),
      wave_(record_of(format)),
      listener_(*this),
      property_set_(*this),
      size_(std::max(kWholeBlocks, bytes_for_ms(kPrimaryMs, format.rate, format.block_align()) /
                                       kWholeBlocks * kWholeBlocks)) {}

// Controls add up over calls and are never withdrawn; other flags are dropped by the mask. GetCaps
// reports them, and the volume and pan methods check them.
void PrimaryBuffer::grant(DWORD flags) {
    granted_ |= flags & (DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN);
}

// Gives up the device's reference once; a second call does nothing. From then on alive() holds
// even at a count of 0, so AddRef can raise the count from there again.
void PrimaryBuffer::hand_to_client() {
    if (!device_holds_) return;
    device_holds_ = false;
    --refs_;
}

// Builds the new ring, stream and voice completely before the old set is given up, so a failure
// leaves written_ as it was. The ring takes its size and silence from format_, which must
// therefore be set first. A written_ that is installed has a voice, and other methods rely on
// that.
bool PrimaryBuffer::open_writing() {
    auto w =
        std::make_unique<Written>(format_, size(), silence_byte(format_), device_.stall_state());
    VoiceParams params;
    params.frequency = format_.rate;
    w->voice = device_.renderer().create_voice(w->stream, params);
    if (!w->voice) return false;
    retire_written();
    written_ = std::move(w);
    return true;
}

void PrimaryBuffer::close_writing() {
    retire_written();
}

// The ring has to be shared into retired_ before the reset, as the reset drops the reference held
// by Written. Without an outstanding lock no reference is kept here.
void PrimaryBuffer::retire_written() {
    if (!written_) return;
    if (!written_->locks.empty()) retired_.push_back(written_->ring);
    written_.reset();
}

// For blocks that divide 24 this is size_ itself; a block of 16 bytes would cut 44088 to 44080. A
// block of 0 counts as 1, which keeps the division defined.
uint32_t PrimaryBuffer::size() const {
    // Whole blocks of the format in force.
    const uint32_t block = std::max(1u, format_.block_align());
    return std::max(block, size_ / block * block);
}

// Each interface has its own count, and the one handed out is raised here. Expects a non-null
// `object`. A refused listener falls through to the null result and DSERR_NOINTERFACE, like an
// unknown id.
HRESULT PrimaryBuffer::query(REFIID riid, void** object) {
    if (riid == IID_IUnknown || riid == IID_IDirectSoundBuffer) {
        ++refs_;
        *object = buffer_interface();
        return DS_OK;
    }
    if (riid == IID_IDirectSound3DListener && !device_.listener_refused()) {
        ++listener_refs_;
        *object = listener_interface();
        return DS_OK;
    }
    if (riid == IID_IKsPropertySet) {
        ++property_set_refs_;
        *object = property_set_interface();
        return DS_OK;
    }
    *object = nullptr;
    return DSERR_NOINTERFACE;
}

HRESULT PrimaryBuffer::QueryInterface(REFIID riid, void** object) {
    CallScope call(device_, this, "QueryInterface");
    call.args([&] { return iid_text(riid); });
    if (object == nullptr) return call.done(DSERR_INVALIDPARAM);
    *object = nullptr;
    if (auto r = call.prologue(alive())) return *r;
    return call.done(query(riid, object));
}

// A dead buffer is not revived: the misuse is noted and the count stays 0.
ULONG PrimaryBuffer::AddRef() {
    CallScope call(device_, this, "AddRef");
    if (!alive()) {
        device_.note_misuse("AddRef of the primary buffer after its last Release");
        return 0;
    }
    return ++refs_;
}

// Only counts; reaching 0 destroys nothing here. The test for 0 comes first because the count is
// unsigned and would wrap.
ULONG PrimaryBuffer::Release() {
    CallScope call(device_, this, "Release");
    if (refs_ == 0) {
        device_.note_misuse("Release of the primary buffer with no reference left");
        return 0;
    }
    // The creator's reference goes back only with the Device itself.
    if (--refs_ == 0 && device_holds_) {
        // The client has given back the device's reference too, which leaves alive() false.
        device_.note_misuse("Release of the primary buffer by a client");
    }
    return refs_;
}

HRESULT PrimaryBuffer::GetCaps(DSBCAPS* caps) {
    CallScope call(device_, this, "GetCaps");
    if (auto r = call.prologue(alive())) return *r;
    // The caller must fill in dwSize before the call, and only the exact size is accepted.
    if (caps == nullptr || caps->dwSize != sizeof(DSBCAPS)) return call.done(DSERR_INVALIDPARAM);
    caps->dwFlags = kFlags | granted_ | DSBCAPS_LOCSOFTWARE;
    caps->dwBufferBytes = size();
    caps->dwUnlockTransferRate = 0;
    caps->dwPlayCpuOverhead = 0;
    return call.done(DS_OK);
}

// With a written ring the cursors come from its stream. Otherwise they are worked out from the
// device's elapsed time, whether or not Play was called. Either pointer may be null.
HRESULT PrimaryBuffer::GetCurrentPosition(DWORD* play, DWORD* write) {
    CallScope call(device_, this, "GetCurrentPosition");
    if (auto r = call.prologue(alive())) return *r;
    if (written_) {
        const uint32_t block = format_.block_align();
        // At least one block, so the lead does not shrink to 0 at very low rates.
        const uint32_t lead = std::max(block, bytes_for_ms(kLeadMs, format_.rate, block));
        if (play != nullptr) *play = written_->stream.play_cursor();
        if (write != nullptr) *write = written_->stream.write_cursor(lead);
        return call.done(DS_OK);
    }
    const uint32_t ring = size();
    const uint32_t block = format_.block_align();
    // Bytes since the start, wrapped to the ring and cut to a whole block. After 1000 ms of 44100
    // Hz 16-bit stereo, 176400 bytes in a ring of 44088 give a play cursor of 48; a lead of 1764
    // bytes puts the write cursor at 1812.
    const uint64_t played = device_.elapsed_ms() * format_.bytes_per_second() / 1000;
    const uint32_t p = static_cast<uint32_t>(played % ring) / block * block;
    const uint32_t lead = bytes_for_ms(kLeadMs, format_.rate, block);
    if (play != nullptr) *play = p;
    // Added in 64 bits, so the sum cannot wrap before the modulo.
    if (write != nullptr) *write = static_cast<uint32_t>((uint64_t{p} + lead) % ring);
    return call.done(DS_OK);
}

HRESULT PrimaryBuffer::GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) {
    CallScope call(device_, this, "GetFormat");
    if (auto r = call.prologue(alive())) return *r;
    // Answers from wave_, which SetFormat replaces together with format_.
    return call.done(copy_format(wave_, format, size, written));
}

HRESULT PrimaryBuffer::GetVolume(LONG* volume) {
    CallScope call(device_, this, "GetVolume");
    if (auto r = call.prologue(alive())) return *r;
    if (volume == nullptr) return call.done(DSERR_INVALIDPARAM);
    // A null pointer is reported ahead of a control that was not granted; GetPan keeps the same
    // order.
    if ((granted_ & DSBCAPS_CTRLVOLUME) == 0) return call.done(DSERR_CONTROLUNAVAIL);
    *volume = volume_;
    return call.done(DS_OK);
}

HRESULT PrimaryBuffer::GetPan(LONG* pan) {
    CallScope call(device_, this, "GetPan");
    if (auto r = call.prologue(alive())) return *r;
    if (pan == nullptr) return call.done(DSERR_INVALIDPARAM);
    if ((granted_ & DSBCAPS_CTRLPAN) == 0) return call.done(DSERR_CONTROLUNAVAIL);
    *pan = pan_;
    return call.done(DS_OK);
}

HRESULT PrimaryBuffer::GetFrequency(DWORD* frequency) {
    CallScope call(device_, this, "GetFrequency");
    if (auto r = call.prologue(alive())) return *r;
    if (frequency == nullptr) return call.done(DSERR_INVALIDPARAM);
    // No grant changes this: grant() does not let a frequency control through.
    return call.done(DSERR_CONTROLUNAVAIL);
}

HRESULT PrimaryBuffer::GetStatus(DWORD* status) {
    CallScope call(device_, this, "GetStatus");
    if (auto r = call.prologue(alive())) return *r;
    if (status == nullptr) return call.done(DSERR_INVALIDPARAM);
    // While the client writes the output, the stream decides, not playing_: a SetFormat that
    // reopens the ring leaves playing_ set although the new stream is stopped. Playing is reported
    // with looping because Play accepts nothing else.
    const bool playing = written_ ? written_->stream.playing() : playing_;
    *status = playing ? DSBSTATUS_PLAYING | DSBSTATUS_LOOPING : 0;
    return call.done(DS_OK);
}

HRESULT PrimaryBuffer::Initialize(IDirectSound* ds, const DSBUFFERDESC* desc) {
    (void)ds;
    (void)desc;
    CallScope call(device_, this, "Initialize");
    if (auto r = call.prologue(alive())) return *r;
    return call.done(DSERR_ALREADYINITIALIZED);
}

HRESULT PrimaryBuffer::Lock(DWORD offset, DWORD bytes, void** region1, DWORD* bytes1,
                            void** region2, DWORD* bytes2, DWORD flags) {
    CallScope call(device_, this, "Lock");
    call.args([&] {
        return std::to_string(offset) + ", " + std::to_string(bytes) + ", " + std::to_string(flags);
    });
    // Cleared before any check, so a refused call leaves null regions and zero lengths behind.
    if (region1 != nullptr) *region1 = nullptr;
    if (bytes1 != nullptr) *bytes1 = 0;
    if (region2 != nullptr) *region2 = nullptr;
    if (bytes2 != nullptr) *bytes2 = 0;
    if (auto r = call.prologue(alive())) return *r;
    // Only DSSCL_WRITEPRIMARY writes the primary buffer.
    if (!written_) return call.done(DSERR_PRIOLEVELNEEDED);
    if (region1 == nullptr || bytes1 == nullptr) return call.done(DSERR_INVALIDPARAM);
    // The second region is optional, but asking for it without its length is an error.
    if (region2 != nullptr && bytes2 == nullptr) return call.done(DSERR_INVALIDPARAM);
    if ((flags & ~(DSBLOCK_FROMWRITECURSOR | DSBLOCK_ENTIREBUFFER)) != 0) {
        return call.done(DSERR_INVALIDPARAM);
    }
    const uint32_t ring = size();
    // The two flags may be combined: one replaces the caller's length with the whole ring, the
    // other replaces the offset with the write cursor, using the same lead as GetCurrentPosition.
    if ((flags & DSBLOCK_ENTIREBUFFER) != 0) bytes = ring;
    if ((flags & DSBLOCK_FROMWRITECURSOR) != 0) {
        const uint32_t block = format_.block_align();
        offset = written_->stream.write_cursor(
            std::max(block, bytes_for_ms(kLeadMs, format_.rate, block)));
    }
    LockedRegion locked{};
    const HRESULT valid =
        lock_regions(call, written_->ring->data(), ring, offset, bytes, region2 != nullptr, locked);
    if (valid != DS_OK) return valid;
    // Unlock is checked against this list, and retire_written looks at it to decide whether the
    // ring must outlive its stream.
    written_->locks.push_back(locked);
    *region1 = locked.region1;
    *bytes1 = locked.bytes1;
    if (region2 != nullptr) {
        *region2 = locked.region2;
        *bytes2 = locked.bytes2;
    }
    return call.done(DS_OK);
}

HRESULT PrimaryBuffer::Play(DWORD reserved, DWORD priority, DWORD flags) {
    CallScope call(device_, this, "Play");
    call.args([&] {
        return std::to_string(reserved) + ", " + std::to_string(priority) + ", " +
               ((flags & DSBPLAY_LOOPING) != 0 ? "LOOPING" : std::to_string(flags));
    });
    if (auto r = call.prologue(alive())) return *r;
    // The primary buffer plays looping or not at all; a call without DSBPLAY_LOOPING is refused.
    if (reserved != 0 || priority != 0 || flags != DSBPLAY_LOOPING) {
        return call.done(DSERR_INVALIDPARAM);
    }
    // Kept even without a written ring, where GetStatus has only this flag to go by.
    playing_ = true;
    if (written_) written_->stream.start(true);
    return call.done(DS_OK);
}

HRESULT PrimaryBuffer::SetCurrentPosition(DWORD position) {
    CallScope call(device_, this, "SetCurrentPosition");
    call.args([&] { return std::to_string(position); });
    if (auto r = call.prologue(alive())) return *r;
    return call.done(DSERR_INVALIDCALL);
}

// Needs DSSCL_PRIORITY or a higher level, and changes nothing until the format has passed its
// check. If a written output cannot be reopened, the old ring is retired as well, since it holds
// the previous format, and Lock then answers DSERR_PRIOLEVELNEEDED.
HRESULT PrimaryBuffer::SetFormat(const WAVEFORMATEX* format) {
    CallScope call(device_, this, "SetFormat");
    call.args([&] {
        if (format == nullptr) return std::string("null");
        return std::to_string(format->nSamplesPerSec) + " Hz, " +
               std::to_string(format->nChannels) + " ch, " +
               std::to_string(format->wBitsPerSample) + " bit";
    });
    if (auto r = call.prologue(alive())) return *r;
    if (format == nullptr) return call.done(DSERR_INVALIDPARAM);
    if (device_.cooperative_level() < DSSCL_PRIORITY) return call.done(DSERR_PRIOLEVELNEEDED);
    std::string why;
    const HRESULT valid = check_primary_format(format, &why);
    if (valid != DS_OK) return call.refuse(valid, "%s", why.c_str());
    wave_ = record_of(*format);
    // Must come before the renderer call and open_writing, which both work from format_.
    format_ = to_format(wave_);
    // The primary format is a request: the call succeeds even where the output cannot follow.
    const std::string unfollowed = device_.renderer().set_output_format(format_);
    // A directly written output starts again, stopped, in the new format.
    if (written_ && !open_writing()) retire_written();
    // The call still returns DS_OK; the text only passes on what the output could not follow.
    return call.done(DS_OK, unfollowed);
}

HRESULT PrimaryBuffer::SetVolume(LONG volume) {
    CallScope call(device_, this, "SetVolume");
    call.args([&] { return std::to_string(volume); });
    if (auto r = call.prologue(alive())) return *r;
    // Without the grant even a value out of range gets DSERR_CONTROLUNAVAIL. A refused value
    // leaves both volume_ and the renderer untouched.
    if ((granted_ & DSBCAPS_CTRLVOLUME) == 0) return call.done(DSERR_CONTROLUNAVAIL);
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return call.done(DSERR_INVALIDPARAM);
    volume_ = volume;
    device_.renderer().set_output_volume(volume);
    return call.done(DS_OK);
}

HRESULT PrimaryBuffer::SetPan(LONG pan) {
    CallScope call(device_, this, "SetPan");
    call.args([&] { return std::to_string(pan); });
    if (auto r = call.prologue(alive())) return *r;
    if ((granted_ & DSBCAPS_CTRLPAN) == 0) return call.done(DSERR_CONTROLUNAVAIL);
    if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return call.done(DSERR_INVALIDPARAM);
    // Stored for GetPan only; nothing is passed to the renderer, unlike in SetVolume.
    pan_ = pan;
    return call.done(DS_OK);
}

HRESULT PrimaryBuffer::SetFrequency(DWORD frequency) {
    CallScope call(device_, this, "SetFrequency");
    call.args([&] { return std::to_string(frequency); });
    if (auto r = call.prologue(alive())) return *r;
    return call.done(DSERR_INVALIDCALL);
}

HRESULT PrimaryBuffer::Stop() {
    CallScope call(device_, this, "Stop");
    if (auto r = call.prologue(alive())) return *r;
    // Without a written ring this changes only the reported status; the cursors go on with the
    // device's time.
    playing_ = false;
    if (written_) {
        written_->stream.halt();
        // No null check is needed, because open_writing installs a Written only once it has its
        // voice.
        written_->voice->flush();
    }
    return call.done(DS_OK);
}

HRESULT PrimaryBuffer::Unlock(void* region1, DWORD bytes1, void* region2, DWORD bytes2) {
    CallScope call(device_, this, "Unlock");
    call.args([&] {
        // The arguments are described before any check, so written_ may still be null here.
        const std::vector<uint8_t>* ring = written_ ? written_->ring.get() : nullptr;
        return region_text(region1, ring) + ", " + std::to_string(bytes1) + ", " +
               region_text(region2, ring) + ", " + std::to_string(bytes2);
    });
    if (auto r = call.prologue(alive())) return *r;
    // Locks belong to the ring they were taken on. After a reopening the list starts empty, so
    // regions of a retired ring are not in it.
    if (!written_) return call.done(DSERR_PRIOLEVELNEEDED);
    const HRESULT valid = unlock_regions(call, written_->locks, region1, bytes1, region2, bytes2);
    return valid != DS_OK ? valid : call.done(DS_OK);
}

HRESULT PrimaryBuffer::Restore() {
    CallScope call(device_, this, "Restore");
    if (auto r = call.prologue(alive())) return *r;
    return call.done(DS_OK);  // the primary buffer is never lost
}

}  // namespace dsound
