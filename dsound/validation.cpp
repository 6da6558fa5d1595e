#include "dsound/validation.h"

#include <cmath>
#include <cstddef>

#include "dsound/wave_record.h"

namespace dsound {

namespace {

// A byte rate within 1/kByteRateTolerance of rate x block is accepted.
constexpr uint64_t kByteRateTolerance = 100;

bool finite(float value) {
    return std::isfinite(value);
}

bool distance_ok(float value) {
    return finite(value) && value >= 0.0f;
}

bool factor_ok(float value, float low, float high) {
    return finite(value) && value >= low && value <= high;
}

}  // namespace

namespace {

// A record that cannot describe any format: DSERR_INVALIDPARAM. Rate, channels and the coding
// are judged by the caller.
HRESULT check_record(const WAVEFORMATEX& f) {
    if (f.nChannels == 0 || f.wBitsPerSample == 0 || f.wBitsPerSample % 8 != 0) {
        return DSERR_INVALIDPARAM;
    }
    const DWORD block = DWORD{f.nChannels} * (f.wBitsPerSample / 8u);
    if (f.nBlockAlign != block) return DSERR_INVALIDPARAM;
    // Clients compute the byte rate in many ways; one that is off by a little (rounding, off by
    // one) is kept as given, one that is plainly another number is a spoilt record.
    const uint64_t expected = uint64_t{f.nSamplesPerSec} * block;
    const uint64_t given = f.nAvgBytesPerSec;
    const uint64_t off = given > expected ? given - expected : expected - given;
    if (off * kByteRateTolerance > expected && off > 1) return DSERR_INVALIDPARAM;
    return DS_OK;
}

HRESULT check_rate_and_channels(const WAVEFORMATEX& f) {
    if (f.nChannels > 2) return DSERR_BADFORMAT;
    if (f.nSamplesPerSec < DSBFREQUENCY_MIN || f.nSamplesPerSec > DSBFREQUENCY_MAX) {
        return DSERR_BADFORMAT;
    }
    return DS_OK;
}

// The codings a secondary buffer plays: 8- and 16-bit integers and 32-bit floats, by their own
// tag or as the sub-format of WAVE_FORMAT_EXTENSIBLE.
HRESULT check_coding(const WAVEFORMATEX& f) {
    const WORD bits = f.wBitsPerSample;
    switch (f.wFormatTag) {
        case WAVE_FORMAT_PCM:
            return bits == 8 || bits == 16 ? DS_OK : DSERR_BADFORMAT;
        case WAVE_FORMAT_IEEE_FLOAT:
            return bits == 32 ? DS_OK : DSERR_BADFORMAT;
        case WAVE_FORMAT_EXTENSIBLE: {
            constexpr WORD kExtraBytes = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
            if (f.cbSize < kExtraBytes) return DSERR_INVALIDPARAM;
            const auto& x = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(f);
            const WORD valid = x.Samples.wValidBitsPerSample;
            // No valid-bits count is taken as the whole container.
            if (valid != 0 && valid != bits) return DSERR_BADFORMAT;
            if (x.SubFormat == KSDATAFORMAT_SUBTYPE_PCM) {
                return bits == 8 || bits == 16 ? DS_OK : DSERR_BADFORMAT;
            }
            if (x.SubFormat == KSDATAFORMAT_SUBTYPE_IEEE_FLOAT) {
                return bits == 32 ? DS_OK : DSERR_BADFORMAT;
            }
            return DSERR_BADFORMAT;
        }
        default:
            return DSERR_BADFORMAT;
    }
}

}  // namespace

HRESULT check_format(const WAVEFORMATEX* format) {
    if (format == nullptr) return DSERR_INVALIDPARAM;
    if (const HRESULT r = check_record(*format); r != DS_OK) return r;
    if (const HRESULT r = check_coding(*format); r != DS_OK) return r;
    return check_rate_and_channels(*format);
}

HRESULT check_primary_format(const WAVEFORMATEX* format) {
    if (format == nullptr) return DSERR_INVALIDPARAM;
    if (const HRESULT r = check_record(*format); r != DS_OK) return r;
    const bool companded =
        format->wFormatTag == WAVE_FORMAT_ALAW || format->wFormatTag == WAVE_FORMAT_MULAW;
    if (companded && format->wBitsPerSample != 8) return DSERR_BADFORMAT;
    if (!companded) {
        if (const HRESULT r = check_coding(*format); r != DS_OK) return r;
    }
    return check_rate_and_channels(*format);
}

DWORD buffer_bytes(const DSBUFFERDESC& desc) {
    const DWORD block = desc.lpwfxFormat->nBlockAlign;
    const uint64_t rounded = (uint64_t{desc.dwBufferBytes} + block - 1) / block * block;
    // Rounding up past the largest size goes down to whole blocks instead.
    if (rounded > DSBSIZE_MAX) return desc.dwBufferBytes / block * block;
    return static_cast<DWORD>(rounded);
}

HRESULT check_description(const DSBUFFERDESC* desc) {
    if (desc == nullptr) return DSERR_INVALIDPARAM;
    if (desc->dwSize != kDescSize && desc->dwSize != kOldDescSize) return DSERR_INVALIDPARAM;
    const DWORD flags = desc->dwFlags;
    if ((flags & ~kKnownBufferFlags) != 0) return DSERR_INVALIDPARAM;
    if (desc->dwReserved != 0) return DSERR_INVALIDPARAM;
    const DWORD placement = DSBCAPS_LOCHARDWARE | DSBCAPS_LOCSOFTWARE;
    if ((flags & placement) == placement) return DSERR_INVALIDPARAM;
    if ((flags & DSBCAPS_LOCDEFER) != 0 && (flags & placement) != 0) return DSERR_INVALIDPARAM;
    if ((flags & DSBCAPS_CTRL3D) != 0 && (flags & DSBCAPS_CTRLPAN) != 0) {
        return DSERR_INVALIDPARAM;
    }

    if ((flags & DSBCAPS_PRIMARYBUFFER) != 0) {
        // The primary buffer has a device-chosen size and a format set with SetFormat.
        const DWORD secondary_only = DSBCAPS_STATIC | DSBCAPS_CTRLFREQUENCY |
                                     DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_CTRLFX | DSBCAPS_LOCDEFER;
        if ((flags & secondary_only) != 0) return DSERR_INVALIDPARAM;
        if (desc->dwBufferBytes != 0 || desc->lpwfxFormat != nullptr) return DSERR_INVALIDPARAM;
        return DS_OK;
    }

    const HRESULT format = check_format(desc->lpwfxFormat);
    if (format != DS_OK) return format;
    if ((flags & DSBCAPS_CTRL3D) != 0 && desc->lpwfxFormat->nChannels != 1) {
        return DSERR_INVALIDPARAM;
    }
    if ((flags & DSBCAPS_CTRLFX) != 0) {
        // Effects take integer PCM and at least DSBSIZE_FX_MIN of it.
        const WAVEFORMATEX& f = *desc->lpwfxFormat;
        if (to_format(record_of(f)).coding != Coding::pcm) return DSERR_BADFORMAT;
        const uint64_t least = uint64_t{f.nSamplesPerSec} * f.nBlockAlign * DSBSIZE_FX_MIN / 1000;
        if (desc->dwBufferBytes < least) return DSERR_BUFFERTOOSMALL;
    }
    if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX) {
        return DSERR_INVALIDPARAM;
    }
    return DS_OK;
}

HRESULT check_apply(DWORD apply) {
    return apply == DS3D_IMMEDIATE || apply == DS3D_DEFERRED ? DS_OK : DSERR_INVALIDPARAM;
}

bool finite_vector(float x, float y, float z) {
    return finite(x) && finite(y) && finite(z);
}

HRESULT check_buffer3d(const DS3DBUFFER& p) {
    if (p.dwSize != sizeof(DS3DBUFFER)) return DSERR_INVALIDPARAM;
    if (!finite_vector(p.vPosition.x, p.vPosition.y, p.vPosition.z)) return DSERR_INVALIDPARAM;
    if (!finite_vector(p.vVelocity.x, p.vVelocity.y, p.vVelocity.z)) return DSERR_INVALIDPARAM;
    if (!finite_vector(p.vConeOrientation.x, p.vConeOrientation.y, p.vConeOrientation.z)) {
        return DSERR_INVALIDPARAM;
    }
    if (p.dwInsideConeAngle > DS3D_MAXCONEANGLE || p.dwOutsideConeAngle > DS3D_MAXCONEANGLE) {
        return DSERR_INVALIDPARAM;
    }
    if (p.lConeOutsideVolume < DSBVOLUME_MIN || p.lConeOutsideVolume > DSBVOLUME_MAX) {
        return DSERR_INVALIDPARAM;
    }
    if (!distance_ok(p.flMinDistance) || !distance_ok(p.flMaxDistance)) return DSERR_INVALIDPARAM;
    if (p.dwMode > DS3DMODE_DISABLE) return DSERR_INVALIDPARAM;
    return DS_OK;
}

HRESULT check_orientation(const D3DVECTOR& f, const D3DVECTOR& t) {
    if (!finite_vector(f.x, f.y, f.z) || !finite_vector(t.x, t.y, t.z)) return DSERR_INVALIDPARAM;
    // Zero or parallel vectors give no frame to place sound in.
    const double cx = double{f.y} * t.z - double{f.z} * t.y;
    const double cy = double{f.z} * t.x - double{f.x} * t.z;
    const double cz = double{f.x} * t.y - double{f.y} * t.x;
    if (cx * cx + cy * cy + cz * cz == 0.0) return DSERR_INVALIDPARAM;
    return DS_OK;
}

HRESULT check_listener(const DS3DLISTENER& p) {
    if (p.dwSize != sizeof(DS3DLISTENER)) return DSERR_INVALIDPARAM;
    if (!finite_vector(p.vPosition.x, p.vPosition.y, p.vPosition.z)) return DSERR_INVALIDPARAM;
    if (!finite_vector(p.vVelocity.x, p.vVelocity.y, p.vVelocity.z)) return DSERR_INVALIDPARAM;
    if (check_orientation(p.vOrientFront, p.vOrientTop) != DS_OK) return DSERR_INVALIDPARAM;
    if (!factor_ok(p.flDistanceFactor, DS3D_MINDISTANCEFACTOR, DS3D_MAXDISTANCEFACTOR)) {
        return DSERR_INVALIDPARAM;
    }
    if (!factor_ok(p.flRolloffFactor, DS3D_MINROLLOFFFACTOR, DS3D_MAXROLLOFFFACTOR)) {
        return DSERR_INVALIDPARAM;
    }
    if (!factor_ok(p.flDopplerFactor, DS3D_MINDOPPLERFACTOR, DS3D_MAXDOPPLERFACTOR)) {
        return DSERR_INVALIDPARAM;
    }
    return DS_OK;
}

HRESULT check_speaker_config(DWORD config) {
    // The configuration in the low byte, a stereo geometry in degrees in the third, nothing else.
    constexpr DWORD kGeometryMin = 5;
    constexpr DWORD kGeometryMax = 180;
    if ((config & ~0x00FF00FFu) != 0) return DSERR_INVALIDPARAM;
    if ((config & 0xFFu) > DSSPEAKER_7POINT1) return DSERR_INVALIDPARAM;
    const DWORD geometry = (config >> 16) & 0xFFu;
    if (geometry != 0 && (geometry < kGeometryMin || geometry > kGeometryMax)) {
        return DSERR_INVALIDPARAM;
    }
    return DS_OK;
}

}  // namespace dsound
