/*
 * Validates a capture buffer's description and works out its usable size. The checks run from the
 * structure's own fields to the wave format and then to the two together, and the first broken
 * rule decides the result. The size calculation relies on a description that has already passed.
 */
#include "dsound/capture_description.h"

#include "dsound/validation.h"

namespace dsound {

namespace {

HRESULT refuse(std::string* why, HRESULT result, const std::string& text) {
    if (why) *why = text;
    return result;
}

// PCM of 8, 16, 24 or 32 bits, or 32-bit floats, by their own tags or as WAVE_FORMAT_EXTENSIBLE.
bool capturable(const WAVEFORMATEX& f) {
    bool integer = f.wFormatTag == WAVE_FORMAT_PCM;
    bool floats = f.wFormatTag == WAVE_FORMAT_IEEE_FLOAT;
    // The real coding is in SubFormat, which lies past the end of WAVEFORMATEX, so under this tag
    // the caller's memory must hold the longer structure.
    if (f.wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
        const auto& x = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(f);
        integer = x.SubFormat == KSDATAFORMAT_SUBTYPE_PCM;
        floats = x.SubFormat == KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
    }
    if (integer) {
        return f.wBitsPerSample == 8 || f.wBitsPerSample == 16 || f.wBitsPerSample == 24 ||
               f.wBitsPerSample == 32;
    }
    return floats && f.wBitsPerSample == 32;
}

}  // namespace

HRESULT check_capture_description(const DSCBUFFERDESC* desc, bool version8, std::string* why) {
    if (desc == nullptr) return refuse(why, DSERR_INVALIDPARAM, "no description");
    if (desc->dwSize != kCaptureDescSize && desc->dwSize != kOldCaptureDescSize) {
        return refuse(why, DSERR_INVALIDPARAM, "description size " + std::to_string(desc->dwSize));
    }
    if ((desc->dwFlags & ~(DSCBCAPS_CTRLFX | DSCBCAPS_WAVEMAPPED)) != 0) {
        return refuse(why, DSERR_INVALIDPARAM, "unknown flags");
    }
    const bool full = desc->dwSize == kCaptureDescSize;
    // The old, shorter description ends before dwFXCount, so the field is read only from a full
    // one; an old one counts as asking for no effects.
    const DWORD effects = full ? desc->dwFXCount : 0;
    if ((desc->dwFlags & DSCBCAPS_CTRLFX) != 0 && (!full || !version8)) {
        return refuse(why, DSERR_INVALIDPARAM,
                      "DSCBCAPS_CTRLFX needs IDirectSoundCapture8 and a whole description");
    }
    if (effects > 0 && (desc->dwFlags & DSCBCAPS_CTRLFX) == 0) {
        return refuse(why, DSERR_INVALIDPARAM, "effects without DSCBCAPS_CTRLFX");
    }
    if (effects > 0 && desc->lpDSCFXDesc == nullptr) {
        return refuse(why, DSERR_INVALIDPARAM, "effects and no array");
    }
    if (desc->dwBufferBytes == 0) return refuse(why, DSERR_INVALIDPARAM, "a buffer of 0 bytes");
    if (desc->dwBufferBytes > DSBSIZE_MAX) {
        return refuse(why, DSERR_INVALIDPARAM, "a buffer above DSBSIZE_MAX");
    }
    // This has to come before lpwfxFormat is dereferenced below, since the pointer may be null.
    const HRESULT format = check_format(desc->lpwfxFormat, why);
    if (format != DS_OK) return format;
    const WAVEFORMATEX& f = *desc->lpwfxFormat;
    if (!capturable(f) || f.nChannels > 2) {
        return refuse(why, DSERR_BADFORMAT,
                      "capture takes PCM of 8 to 32 bits or 32-bit floats, mono or stereo");
    }
    // Without this check, rounding down to whole blocks would give a ring of 0 bytes.
    if (desc->dwBufferBytes < f.nBlockAlign) {
        return refuse(why, DSERR_INVALIDPARAM, "a buffer smaller than one block");
    }
    // Tested last, so a description that is also malformed gets the error for that instead.
    // DSCBCAPS_CTRLFX with an effect count of 0 passes.
    if (effects > 0) return refuse(why, DSERR_FXUNAVAILABLE, "no capture effects");
    return DS_OK;
}

// Needs a non-zero nBlockAlign. With blocks of 4 bytes, 1003 bytes become 1003 / 4 = 250 blocks,
// or 1000 bytes.
DWORD capture_buffer_bytes(const DSCBUFFERDESC& desc) {
    const DWORD block = desc.lpwfxFormat->nBlockAlign;
    return desc.dwBufferBytes / block * block;
}

}  // namespace dsound
