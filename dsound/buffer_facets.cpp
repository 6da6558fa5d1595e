// The further interfaces of a secondary buffer: IDirectSoundNotify, IKsPropertySet (its sets are
// in eax/buffer_property_set.cpp), and the
// methods IDirectSoundBuffer8 adds. This device has no effects: a DSBCAPS_CTRLFX buffer is made
// and plays, and SetFX answers that no effect is available.
#include "dsound/call_log.h"
#include "dsound/call_scope.h"
#include "dsound/device_impl.h"
#include "dsound/sound_buffer.h"

namespace dsound {

namespace {

// Voice-management flags of Play and AcquireResources, valid only on a DSBCAPS_LOCDEFER buffer.
constexpr DWORD kDeferFlags = DSBPLAY_LOCHARDWARE | DSBPLAY_LOCSOFTWARE | DSBPLAY_TERMINATEBY_TIME |
                              DSBPLAY_TERMINATEBY_DISTANCE | DSBPLAY_TERMINATEBY_PRIORITY;

}  // namespace

// Every interface of a buffer resolves through the owner's query, so asking here gives the same
// answer as asking the buffer itself. The prologue wants both a live owner and a reference on this
// interface, because the owner can outlive the last notification reference.
HRESULT BufferNotify::QueryInterface(REFIID riid, void** object) {
    CallScope call(owner_.device_, this, "QueryInterface");
    call.args([&] { return iid_text(riid); });
    // Tested before the prologue because the next line writes through the pointer. From there on
    // every failure, injected ones included, leaves the client a null object.
    if (object == nullptr) return call.done(DSERR_INVALIDPARAM);
    *object = nullptr;
    if (auto r = call.prologue(owner_.alive_ && owner_.refs_notify_ > 0)) return *r;
    return call.done(owner_.query(riid, object));
}

ULONG BufferNotify::AddRef() {
    CallScope call(owner_.device_, this, "AddRef");
    // A count that fell to 0 is not raised again: the misuse is noted and 0 returned. There is no
    // prologue here, since an injected HRESULT has no place in a reference count.
    if (!owner_.alive_ || owner_.refs_notify_ == 0) {
        owner_.device_.note_misuse("AddRef of a released notification interface");
        return 0;
    }
    return ++owner_.refs_notify_;
}

ULONG BufferNotify::Release() {
    CallScope call(owner_.device_, this, "Release");
    // The counter goes in itself, so one release path serves all interfaces of the buffer. The
    // result is computed before the CallScope ends, and only the outermost scope clears away
    // released buffers.
    return owner_.release_interface(owner_.refs_notify_, "notification interface");
}

// Checks the whole array before handing it over, so a refused call leaves the earlier positions in
// force. A count of 0 passes every check, with or without an array.
HRESULT BufferNotify::SetNotificationPositions(DWORD count, const DSBPOSITIONNOTIFY* positions) {
    CallScope call(owner_.device_, this, "SetNotificationPositions");
    call.args([&] { return std::to_string(count); });
    if (auto r = call.prologue(owner_.alive_)) return *r;
    if (count > 0 && positions == nullptr) {
        return call.refuse(DSERR_INVALIDPARAM, "%u positions and no array", unsigned(count));
    }
    if (count > DSBNOTIFICATIONS_MAX) {
        return call.refuse(DSERR_INVALIDPARAM, "%u positions, at most %u", unsigned(count),
                           unsigned(DSBNOTIFICATIONS_MAX));
    }
    if (owner_.stream_.playing()) {
        return call.refuse(DSERR_INVALIDCALL, "positions are set while the buffer is stopped");
    }
    const uint32_t size = owner_.stream_.size();
    for (DWORD i = 0; i < count; ++i) {
        const DSBPOSITIONNOTIFY& p = positions[i];
        // DSBPN_OFFSETSTOP is not a byte offset and would fail the range test, so it is let
        // through first. In a buffer of 32768 bytes, 32767 is the last offset accepted.
        if (p.dwOffset != DSBPN_OFFSETSTOP && p.dwOffset >= size) {
            return call.refuse(DSERR_INVALIDPARAM, "offset %u >= buffer length %u",
                               unsigned(p.dwOffset), unsigned(size));
        }
        if (p.hEventNotify == nullptr) {
            return call.refuse(DSERR_INVALIDPARAM, "position %u has no event", unsigned(i));
        }
    }
    owner_.notifier_.set(positions, count);
    return call.done(DS_OK);
}

// Works as the notification interface does, but counts on refs_props_, so holding one of the two
// interfaces does not make the other valid.
HRESULT BufferPropertySet::QueryInterface(REFIID riid, void** object) {
    CallScope call(owner_.device_, this, "QueryInterface");
    call.args([&] { return iid_text(riid); });
    if (object == nullptr) return call.done(DSERR_INVALIDPARAM);
    *object = nullptr;
    if (auto r = call.prologue(owner_.alive_ && owner_.refs_props_ > 0)) return *r;
    return call.done(owner_.query(riid, object));
}

ULONG BufferPropertySet::AddRef() {
    CallScope call(owner_.device_, this, "AddRef");
    // Runs under the device lock held by the CallScope, which is why a plain counter is enough.
    if (!owner_.alive_ || owner_.refs_props_ == 0) {
        owner_.device_.note_misuse("AddRef of a released property set");
        return 0;
    }
    return ++owner_.refs_props_;
}

ULONG BufferPropertySet::Release() {
    CallScope call(owner_.device_, this, "Release");
    return owner_.release_interface(owner_.refs_props_, "property set");
}

// With valid arguments there are two outcomes: a count of 0 succeeds and changes nothing, and any
// other count ends in DSERR_FXUNAVAILABLE.
HRESULT SoundBuffer::SetFX(DWORD count, DSEFFECTDESC* effects, DWORD* results) {
    CallScope call(device_, buffer_interface(), "SetFX");
    call.args([&] { return std::to_string(count); });
    if (auto r = call.prologue(alive_)) return *r;
    if (count > 0 && effects == nullptr) {
        return call.refuse(DSERR_INVALIDPARAM, "%u effects and no descriptions", unsigned(count));
    }
    // No effects comes with neither descriptions nor results.
    if (count == 0 && (effects != nullptr || results != nullptr)) {
        return call.refuse(DSERR_INVALIDPARAM, "no effects, but descriptions or results given");
    }
    if ((flags_ & DSBCAPS_CTRLFX) == 0) {
        return call.refuse(DSERR_CONTROLUNAVAIL, "the buffer was made without DSBCAPS_CTRLFX");
    }
    // Applies to a count of 0 as well, so even a call that asks for no effects is refused while
    // the buffer plays or a region is still locked.
    if (stream_.playing() || !locks_.empty()) {
        return call.refuse(DSERR_INVALIDCALL, "effects are set on a stopped, unlocked buffer");
    }
    if (count == 0) return call.done(DS_OK);  // no effects: what it has
    if (results != nullptr) {
        // Each requested effect gets its own status before the call as a whole fails: a count of 2
        // fills results[0] and results[1]. The earlier refusals leave the array untouched.
        for (DWORD i = 0; i < count; ++i)
            results[i] = DSFXR_UNKNOWN;
    }
    return call.refuse(DSERR_FXUNAVAILABLE, "this device has no effects");
}

// Places a deferred buffer ahead of Play. Placement is only noted in placed_, and a repeated call
// succeeds again.
HRESULT SoundBuffer::AcquireResources(DWORD flags, DWORD count, DWORD* results) {
    (void)results;  // no effect is ever set, so there is none to report on
    CallScope call(device_, buffer_interface(), "AcquireResources");
    call.args([&] { return hex_text(flags) + ", " + std::to_string(count); });
    if (auto r = call.prologue(alive_)) return *r;
    if ((flags_ & DSBCAPS_LOCDEFER) == 0) {
        return call.refuse(DSERR_INVALIDCALL, "the buffer was made without DSBCAPS_LOCDEFER");
    }
    // Only voice-management flags pass; DSBPLAY_LOOPING, for one, is refused here because it
    // belongs to Play.
    if ((flags & ~kDeferFlags) != 0) {
        return call.refuse(DSERR_INVALIDPARAM, "flags 0x%X not allowed here", unsigned(flags));
    }
    if (count != 0) {
        return call.refuse(DSERR_INVALIDPARAM, "%u effects, the buffer has none", unsigned(count));
    }
    // A deferred buffer is always placed in software.
    if ((flags & DSBPLAY_LOCHARDWARE) != 0) {
        return call.refuse(DSERR_CONTROLUNAVAIL, "no hardware to place the buffer in");
    }
    // Set after the last check, so a refused call leaves the placement as it was.
    placed_ = true;
    return call.done(DS_OK);
}

// No path succeeds, as there is no effect object to hand out. The checks only decide which error
// the client sees.
HRESULT SoundBuffer::GetObjectInPath(REFGUID object, DWORD index, REFGUID interface, void** out) {
    (void)interface;
    CallScope call(device_, buffer_interface(), "GetObjectInPath");
    call.args([&] { return iid_text(object) + ", " + std::to_string(index); });
    // *out is left as it was on every refusal, as Windows leaves it.
    if (auto r = call.prologue(alive_)) return *r;
    if (out == nullptr) return call.done(DSERR_INVALIDPARAM);
    // Tells a buffer that could not have effects from one that could but has none, which gets
    // DSERR_OBJECTNOTFOUND.
    if ((flags_ & DSBCAPS_CTRLFX) == 0) {
        return call.refuse(DSERR_CONTROLUNAVAIL, "the buffer was made without DSBCAPS_CTRLFX");
    }
    return call.refuse(DSERR_OBJECTNOTFOUND, "the buffer has no effects");
}

}  // namespace dsound
