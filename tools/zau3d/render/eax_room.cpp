/*
 * Applies a scene's reverb settings to the host's DirectSound device through a small 3D buffer.
 * Opening creates the buffer, asks it for its property set, queues the settings as deferred writes
 * and commits them with one last call. The buffer and the property set are then held until close()
 * or destruction. A failure on the way puts the failing step in `error` and leaves neither pointer
 * held.
 */
#include "tools/zau3d/render/eax_room.h"

#include <cstdio>

#include "dsound/eax/eax_records.h"
#include "platform/host_api.h"

namespace zau3d {
namespace {

// The cast to unsigned makes a failure code print as its eight hex digits, as in 0x80004005 for
// E_FAIL.
std::string hresult_text(HRESULT result) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(result));
    return text;
}

}  // namespace

bool EaxRoomBuffer::open(const EaxRoom& room, uint32_t rate, std::string* error) {
    // Releases what an earlier open() left, so the object can be opened again without leaking.
    close();
    IDirectSound* ds = nullptr;
    VOK_get_DirectSound_info(nullptr, &ds, nullptr);
    if (ds == nullptr) {
        *error = "the room needs the host's DirectSound, and the output has none";
        return false;
    }
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    // DirectSound takes only mono data for a 3D buffer. The fields below must agree with each
    // other: one 16-bit channel makes a 2-byte block, so a rate of 44100 gives 88200 bytes per
    // second.
    format.nChannels = 1;
    format.nSamplesPerSec = rate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 2;
    format.nAvgBytesPerSec = rate * 2;
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DSBCAPS_CTRL3D;
    desc.dwBufferBytes = 1024;  // silent and never played: it only carries the listener's set
    desc.lpwfxFormat = &format;
    HRESULT result = ds->CreateSoundBuffer(&desc, &buffer_, nullptr);
    if (result < 0 || buffer_ == nullptr) {
        // Cleared so that a later close() does not release a pointer from a failed call.
        buffer_ = nullptr;
        *error = "cannot make a 3D buffer for the room (" + hresult_text(result) + ")";
        return false;
    }
    void* p = nullptr;
    result = buffer_->QueryInterface(IID_IKsPropertySet, &p);
    if (result < 0 || p == nullptr) {
        *error = "the room's 3D buffer has no property set (" + hresult_text(result) + ")";
        close();
        return false;
    }
    properties_ = static_cast<IKsPropertySet*>(p);

    // All deferred, then committed at once: the preset first, the flags before the size they
    // gate, the size before the fields it rescales, so the fields given stay as given.
    const GUID set = dsound::DSPROPSETID_EAX20_ListenerProperties;
    bool ok = true;
    std::string failed;
    // `value` is taken by copy with its deduced type, and its size is what the device is told. The
    // argument must therefore already have the property's exact type, which is why the helpers
    // below cast to float and LONG.
    const auto send = [&](ULONG id, const char* name, auto value) {
        // After the first refusal the remaining sends do nothing, so `failed` keeps the name of
        // the setting that was refused first.
        if (!ok) return;
        const HRESULT r =
            properties_->Set(set, id | dsound::kEaxDeferred, nullptr, 0, &value, sizeof value);
        if (r < 0) {
            ok = false;
            failed = std::string(name) + " (" + hresult_text(r) + ")";
        }
    };
    const auto send_float = [&](ULONG id, const char* name, const std::optional<double>& v) {
        // A setting the scene leaves out is not sent at all, so it stays at what the environment
        // preset gives it.
        if (v) send(id, name, static_cast<float>(*v));
    };
    const auto send_level = [&](ULONG id, const char* name, const std::optional<int32_t>& v) {
        if (v) send(id, name, static_cast<LONG>(*v));
    };
    // The one setting sent unconditionally; the optional ones after it adjust this preset.
    send(dsound::DSPROPERTY_EAXLISTENER_ENVIRONMENT, "environment",
         static_cast<DWORD>(room.environment));
    if (room.flags) send(dsound::DSPROPERTY_EAXLISTENER_FLAGS, "flags", DWORD{*room.flags});
    send_float(dsound::DSPROPERTY_EAXLISTENER_ENVIRONMENTSIZE, "environment_size",
               room.environment_size);
    send_float(dsound::DSPROPERTY_EAXLISTENER_ENVIRONMENTDIFFUSION, "environment_diffusion",
               room.environment_diffusion);
    send_level(dsound::DSPROPERTY_EAXLISTENER_ROOM, "room", room.room);
    send_level(dsound::DSPROPERTY_EAXLISTENER_ROOMHF, "room_hf", room.room_hf);
    send_float(dsound::DSPROPERTY_EAXLISTENER_ROOMROLLOFFFACTOR, "room_rolloff_factor",
               room.room_rolloff_factor);
    send_float(dsound::DSPROPERTY_EAXLISTENER_DECAYTIME, "decay_time", room.decay_time);
    send_float(dsound::DSPROPERTY_EAXLISTENER_DECAYHFRATIO, "decay_hf_ratio", room.decay_hf_ratio);
    send_level(dsound::DSPROPERTY_EAXLISTENER_REFLECTIONS, "reflections", room.reflections);
    send_float(dsound::DSPROPERTY_EAXLISTENER_REFLECTIONSDELAY, "reflections_delay",
               room.reflections_delay);
    send_level(dsound::DSPROPERTY_EAXLISTENER_REVERB, "reverb", room.reverb);
    send_float(dsound::DSPROPERTY_EAXLISTENER_REVERBDELAY, "reverb_delay", room.reverb_delay);
    send_float(dsound::DSPROPERTY_EAXLISTENER_AIRABSORPTIONHF, "air_absorption_hf",
               room.air_absorption_hf);
    // NONE sent at once commits what is pending.
    if (ok) {
        // This id lacks the deferred flag and carries no data. It is skipped after a refusal, so a
        // partly queued room is not committed here.
        const HRESULT r =
            properties_->Set(set, dsound::DSPROPERTY_EAXLISTENER_NONE, nullptr, 0, nullptr, 0);
        if (r < 0) {
            ok = false;
            failed = "the commit (" + hresult_text(r) + ")";
        }
    }
    if (!ok) {
        *error = "the device refused the room's " + failed;
        close();
        return false;
    }
    return true;
}

// The pointers are nulled after release, so a second call, or the destructor after an explicit
// close, does nothing.
void EaxRoomBuffer::close() {
    if (properties_ != nullptr) properties_->Release();
    if (buffer_ != nullptr) buffer_->Release();
    properties_ = nullptr;
    buffer_ = nullptr;
}

}  // namespace zau3d
