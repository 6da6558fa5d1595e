// IDirectSound: buffer creation, capabilities, cooperative level, speaker configuration.
#include <new>

#include "dsound/call_scope.h"
#include "dsound/device_impl.h"
#include "dsound/validation.h"

namespace dsound {

namespace {

// Describes the client's raw description for the call log, before validation, so both the
// description and its format may be null. Without a format the text holds the flags and size
// alone.
std::string description_text(const DSBUFFERDESC* desc) {
    if (desc == nullptr) return "null";
    std::string text = hex_text(desc->dwFlags) + ", " + std::to_string(desc->dwBufferBytes);
    if (const WAVEFORMATEX* f = desc->lpwfxFormat) {
        text += ", " + std::to_string(f->nSamplesPerSec) + " Hz, " + std::to_string(f->nChannels) +
                " ch, " + std::to_string(f->wBitsPerSample) + " bit";
    }
    return text;
}

}  // namespace

HRESULT DeviceImpl::QueryInterface(REFIID riid, void** object) {
    CallScope call(*this, static_cast<IDirectSound*>(this), "QueryInterface");
    call.args([&] { return iid_text(riid); });
    // Without an out pointer there is nothing to clear, so this comes first; after it, every
    // refusal leaves the client a null pointer.
    if (object == nullptr) return call.done(DSERR_INVALIDPARAM);
    *object = nullptr;
    if (auto r = call.prologue(refs_ > 0)) return *r;
    return call.done(query(riid, object));
}

// Shared by both of the device's identities, so either leads to the other. A reference is counted
// on the interface handed out, not on the one asked.
HRESULT DeviceImpl::query(REFIID riid, void** object) {
    if (riid == IID_IUnknown) {
        ++unknown_.refs_;
        *object = static_cast<IUnknown*>(&unknown_);
        return DS_OK;
    }
    if (riid == IID_IDirectSound || (riid == IID_IDirectSound8 && version8_)) {
        // Raised directly, not through AddRef, which refuses a count of 0: a client that kept only
        // the IUnknown can get IDirectSound back this way, taking refs_ from 0 to 1.
        ++refs_;
        *object = static_cast<IDirectSound*>(this);
        return DS_OK;
    }
    *object = nullptr;
    return DSERR_NOINTERFACE;
}

void DeviceImpl::last_reference_gone() {
    // The creator's reference goes back only with the Device itself, unless the client owns it.
    // A client's device goes with its last reference, whatever buffers are left unreleased.
    if (client_owned_) {
        // Only a flag, because the Release that led here is still running on this object and has
        // yet to return its count.
        disconnect_due_ = true;
    } else {
        note_misuse("Release of the device by a client");
    }
}

HRESULT DeviceUnknown::QueryInterface(REFIID riid, void** object) {
    CallScope call(device_, this, "QueryInterface");
    call.args([&] { return iid_text(riid); });
    if (object == nullptr) return call.done(DSERR_INVALIDPARAM);
    *object = nullptr;
    if (auto r = call.prologue(refs_ > 0)) return *r;
    return call.done(device_.query(riid, object));
}

ULONG DeviceUnknown::AddRef() {
    CallScope call(device_, this, "AddRef");
    if (refs_ == 0) {
        device_.note_misuse("AddRef of the device's IUnknown after its last Release");
        return 0;
    }
    return ++refs_;
}

ULONG DeviceUnknown::Release() {
    CallScope call(device_, this, "Release");
    if (refs_ == 0) {
        device_.note_misuse("Release of the device's IUnknown with no reference left");
        return 0;
    }
    // Either Release may be the last one, so each checks the other's count too. The device's own
    // reference count being 0 is not enough while this one is above 0.
    if (--refs_ == 0 && device_.refs_ == 0) device_.last_reference_gone();
    return refs_;
}

ULONG DeviceImpl::AddRef() {
    CallScope call(*this, static_cast<IDirectSound*>(this), "AddRef");
    if (refs_ == 0) {
        note_misuse("AddRef of the device after its last Release");
        return 0;
    }
    return ++refs_;
}

ULONG DeviceImpl::Release() {
    CallScope call(*this, static_cast<IDirectSound*>(this), "Release");
    // The count is unsigned, so one Release too many would wrap it to a huge value; it is noted as
    // a misuse instead.
    if (refs_ == 0) {
        note_misuse("Release of the device with no reference left");
        return 0;
    }
    // A client holding one IDirectSound and one IUnknown reference gets 0 back here, yet the
    // device stays connected until DeviceUnknown::Release drops the other.
    if (--refs_ == 0 && unknown_.refs_ == 0) last_reference_gone();
    return refs_;
}

HRESULT DeviceImpl::CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** buffer,
                                      IUnknown* outer) {
    CallScope call(*this, static_cast<IDirectSound*>(this), "CreateSoundBuffer");
    call.args([&] { return description_text(desc); });
    if (auto r = call.prologue(refs_ > 0)) return *r;
    if (buffer == nullptr) return call.done(DSERR_INVALIDPARAM);
    *buffer = nullptr;
    if (outer != nullptr) return call.done(DSERR_NOAGGREGATION);
    // Set to 2, the first call lowers it to 1 and goes on, the second reaches 0 and fails, and 0
    // then leaves the fault off. The count drops before the description is checked, so a call with
    // a bad description uses up a turn as well.
    if (fail_create_nth_ > 0 && --fail_create_nth_ == 0) return call.done(DSERR_OUTOFMEMORY);
    std::string why;
    // create_buffer reads the description, and a secondary buffer's format, without null checks of
    // its own, so it may run only after this has given DS_OK.
    const HRESULT valid = check_description(desc, version8_, &why);
    if (valid != DS_OK) return call.refuse(valid, "%s", why.c_str());
    return call.done(create_buffer(*desc, buffer));
}

HRESULT DeviceImpl::create_buffer(const DSBUFFERDESC& desc, IDirectSoundBuffer** buffer) {
    // There is one primary buffer for the whole device: a request makes no object but adds the
    // asked capabilities and a reference to the existing one.
    if ((desc.dwFlags & DSBCAPS_PRIMARYBUFFER) != 0) {
        if (!primary_->alive()) return DSERR_INVALIDCALL;
        primary_->grant(desc.dwFlags);
        primary_->AddRef();
        *buffer = primary_->buffer_interface();
        return DS_OK;
    }
    const bool hardware = (desc.dwFlags & DSBCAPS_LOCHARDWARE) != 0;
    // Has to come before the next test: with no voices configured hardware_free() is 0 too, and
    // the client would be told that the voices are in use instead of absent.
    if (hardware && hw_max_ == 0) return DSERR_CONTROLUNAVAIL;  // no hardware mixing at all
    if (hardware && hardware_free() == 0) return DSERR_ALLOCATED;
    // Allocation failures become a result code here, so no bad_alloc leaves through the COM call.
    // Whatever was built by then is freed by its smart pointers, and the client's pointer is still
    // the null set by CreateSoundBuffer.
    try {
        const WaveRecord format = record_of(*desc.lpwfxFormat);
        // The memory is shared from the start because duplicates play from the same ring. It is
        // filled with the format's silence, as a zero byte is not silent for 8-bit samples.
        auto ring = std::make_shared<std::vector<uint8_t>>(buffer_bytes(desc),
                                                           silence_byte(to_format(format)));
        auto made =
            std::make_unique<SoundBuffer>(*this, desc.dwFlags, format, std::move(ring), hardware);
        // A buffer the renderer cannot play would be silent while reported as made.
        if (!made->has_voice()) return DSERR_ALLOCATED;
        *buffer = adopt(std::move(made)).buffer_interface();
    } catch (const std::bad_alloc&) {
        return DSERR_OUTOFMEMORY;
    }
    return DS_OK;
}

HRESULT DeviceImpl::GetCaps(DSCAPS* caps) {
    CallScope call(*this, static_cast<IDirectSound*>(this), "GetCaps");
    if (auto r = call.prologue(refs_ > 0)) return *r;
    // The client must fill in dwSize before the call. The structure is cleared as a whole further
    // down, which is why the size is written again.
    if (caps == nullptr || caps->dwSize != sizeof(DSCAPS)) return call.done(DSERR_INVALIDPARAM);
    if (fail_caps_) return call.done(DSERR_GENERIC);
    // Taken once so that all the free counts agree: with 64 voices, 10 taken elsewhere and 4
    // hardware buffers alive, each of them reads 50.
    const DWORD free = hardware_free();
    *caps = DSCAPS{};
    caps->dwSize = sizeof(DSCAPS);
    caps->dwFlags = DSCAPS_PRIMARYMONO | DSCAPS_PRIMARYSTEREO | DSCAPS_PRIMARY8BIT |
                    DSCAPS_PRIMARY16BIT | DSCAPS_CONTINUOUSRATE | DSCAPS_SECONDARYMONO |
                    DSCAPS_SECONDARYSTEREO | DSCAPS_SECONDARY8BIT | DSCAPS_SECONDARY16BIT;
    caps->dwMinSecondarySampleRate = DSBFREQUENCY_MIN;
    caps->dwMaxSecondarySampleRate = DSBFREQUENCY_MAX;
    caps->dwPrimaryBuffers = 1;
    // One pool of hardware voices serves 2D and 3D hardware buffers alike.
    caps->dwMaxHwMixingAllBuffers = hw_max_;
    caps->dwMaxHwMixingStaticBuffers = hw_max_;
    caps->dwMaxHwMixingStreamingBuffers = hw_max_;
    caps->dwFreeHwMixingAllBuffers = free;
    caps->dwFreeHwMixingStaticBuffers = free;
    caps->dwFreeHwMixingStreamingBuffers = free;
    caps->dwMaxHw3DAllBuffers = hw_max_;
    caps->dwMaxHw3DStaticBuffers = hw_max_;
    caps->dwMaxHw3DStreamingBuffers = hw_max_;
    caps->dwFreeHw3DAllBuffers = free;
    caps->dwFreeHw3DStaticBuffers = free;
    caps->dwFreeHw3DStreamingBuffers = free;
    return call.done(DS_OK);
}

HRESULT DeviceImpl::DuplicateSoundBuffer(IDirectSoundBuffer* original,
                                         IDirectSoundBuffer** duplicate) {
    CallScope call(*this, static_cast<IDirectSound*>(this), "DuplicateSoundBuffer");
    if (auto r = call.prologue(refs_ > 0)) return *r;
    if (original == nullptr || duplicate == nullptr) return call.done(DSERR_INVALIDPARAM);
    *duplicate = nullptr;
    // The primary buffer is in neither list that find_buffer searches, so without this test it
    // would be answered with DSERR_INVALIDPARAM like an unknown pointer.
    if (original == primary_->buffer_interface()) return call.done(DSERR_INVALIDCALL);
    SoundBuffer* source = find_buffer(original);
    // find_buffer also finds released buffers that are still kept, so being found is not enough to
    // be copied.
    if (source == nullptr || !source->alive()) return call.done(DSERR_INVALIDPARAM);
    if ((source->flags() & DSBCAPS_CTRLFX) != 0) {
        return call.refuse(DSERR_INVALIDCALL, "a buffer with DSBCAPS_CTRLFX is not duplicated");
    }
    // A duplicate of a hardware buffer takes a voice of its own; one of a software buffer needs
    // none from the pool.
    if (source->hardware() && hardware_free() == 0) return call.done(DSERR_ALLOCATED);
    try {
        // The copy shares the original's memory and starts from its settings, stopped at 0.
        auto made = std::make_unique<SoundBuffer>(*this, source->flags(), source->wave_format(),
                                                  source->ring(), source->hardware());
        // Tested before adopt(), so a copy without a voice is destroyed on return and never counts
        // among the live buffers.
        if (!made->has_voice()) return call.done(DSERR_ALLOCATED);
        SoundBuffer& copy = adopt(std::move(made));
        // source is still valid although adopt() may have made live_ reallocate: the buffers
        // themselves do not move.
        copy.copy_settings_from(*source);
        *duplicate = copy.buffer_interface();
    } catch (const std::bad_alloc&) {
        return call.done(DSERR_OUTOFMEMORY);
    }
    return call.done(DS_OK);
}

HRESULT DeviceImpl::SetCooperativeLevel(HWND window, DWORD level) {
    (void)window;  // no windows here: focus never moves
    CallScope call(*this, static_cast<IDirectSound*>(this), "SetCooperativeLevel");
    call.args([&] { return std::to_string(level); });
    if (auto r = call.prologue(refs_ > 0)) return *r;
    // The levels are consecutive numbers from DSSCL_NORMAL, 1, to DSSCL_WRITEPRIMARY, 4, so a
    // range test is enough: 0 and 5 are refused.
    if (level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY) return call.done(DSERR_INVALIDPARAM);
    // Old and new level are compared so that only a change counts: asking for DSSCL_WRITEPRIMARY
    // twice neither opens the primary buffer again nor loses the buffers a second time.
    const bool was_writing = level_ == DSSCL_WRITEPRIMARY;
    const bool writing = level == DSSCL_WRITEPRIMARY;
    if (writing && !was_writing) {
        // Done before anything else changes, so a failure leaves the old level in force and the
        // secondary buffers unharmed.
        if (!primary_->open_writing()) return call.done(DSERR_ALLOCATED);
        // The client now mixes the output itself: every secondary buffer is lost.
        for (auto& buffer : live_)
            buffer->lose();
    }
    // Leaving the level does not bring the lost buffers back; the client has to restore each one.
    if (was_writing && !writing) primary_->close_writing();
    level_ = level;
    return call.done(DS_OK);
}

HRESULT DeviceImpl::Compact() {
    CallScope call(*this, static_cast<IDirectSound*>(this), "Compact");
    if (auto r = call.prologue(refs_ > 0)) return *r;
    // level_ starts at 0, below every real level, so a client that has not set a cooperative level
    // is refused as well.
    if (level_ < DSSCL_PRIORITY) return call.done(DSERR_PRIOLEVELNEEDED);
    return call.done(DS_OK);  // no on-board memory to compact
}

HRESULT DeviceImpl::GetSpeakerConfig(DWORD* config) {
    CallScope call(*this, static_cast<IDirectSound*>(this), "GetSpeakerConfig");
    if (auto r = call.prologue(refs_ > 0)) return *r;
    if (config == nullptr) return call.done(DSERR_INVALIDPARAM);
    *config = speaker_config_;
    return call.done(DS_OK);
}

HRESULT DeviceImpl::SetSpeakerConfig(DWORD config) {
    CallScope call(*this, static_cast<IDirectSound*>(this), "SetSpeakerConfig");
    call.args([&] { return hex_text(config); });
    if (auto r = call.prologue(refs_ > 0)) return *r;
    // Checked before it is stored, so GetSpeakerConfig goes on giving the previous value after a
    // refusal.
    if (check_speaker_config(config) != DS_OK) return call.done(DSERR_INVALIDPARAM);
    speaker_config_ = config;
    // A speaker configuration is a request: the call succeeds even where the output cannot follow.
    return call.done(DS_OK, renderer_->set_speaker_config(config));
}

HRESULT DeviceImpl::VerifyCertification(DWORD* certified) {
    CallScope call(*this, static_cast<IDirectSound*>(this), "VerifyCertification");
    if (auto r = call.prologue(refs_ > 0)) return *r;
    if (certified == nullptr) return call.done(DSERR_INVALIDPARAM);
    *certified = DS_UNCERTIFIED;  // a software device no driver certification covers
    return call.done(DS_OK);
}

HRESULT DeviceImpl::Initialize(const GUID* device) {
    (void)device;
    CallScope call(*this, static_cast<IDirectSound*>(this), "Initialize");
    if (auto r = call.prologue(refs_ > 0)) return *r;
    // The constructor leaves the device ready for use, so there is no uninitialized state for this
    // call to end, whichever GUID it names.
    return call.done(DSERR_ALREADYINITIALIZED);
}

}  // namespace dsound
