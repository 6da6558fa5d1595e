#include "dsound/validation.h"

#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdio>

#include "dsound/wave_record.h"

namespace dsound {

namespace {

// A byte rate within 1/kByteRateTolerance of rate x block is accepted.
constexpr uint64_t kByteRateTolerance = 100;

// False for NaN as well as for both infinities.
bool finite(float value) {
    return std::isfinite(value);
}

// Infinity would pass the >= test alone, so finite() has to exclude it. Zero is accepted.
bool distance_ok(float value) {
    return finite(value) && value >= 0.0f;
}

// Both bounds are inclusive.
bool factor_ok(float value, float low, float high) {
    return finite(value) && value >= low && value <= high;
}

// A refusal; the broken rule, with its values, goes to `why` when the caller asks for it.
HRESULT refuse(std::string* why, HRESULT result, const char* rule, ...)
    __attribute__((format(printf, 3, 4)));

// Returns `result` unchanged, so a check can refuse in a single return statement. `why` is written
// on refusal only: after DS_OK it still holds whatever the caller had in it.
HRESULT refuse(std::string* why, HRESULT result, const char* rule, ...) {
    if (why != nullptr) {
        char text[160];
        va_list values;
        va_start(values, rule);
        // Text beyond 159 characters is cut off, and the result is still terminated.
        std::vsnprintf(text, sizeof text, rule, values);
        va_end(values);
        *why = text;
    }
    return result;
}

// The %u and %X in the rules expect an unsigned int, which a DWORD need not be, so DWORD values go
// through this cast before they reach the variadic call.
unsigned u(DWORD value) {
    return static_cast<unsigned>(value);
}

}  // namespace

namespace {

// A record that cannot describe any format: DSERR_INVALIDPARAM. Rate, channels and the coding
// are judged by the caller.
HRESULT check_record(const WAVEFORMATEX& f, std::string* why) {
    if (f.nChannels == 0) return refuse(why, DSERR_INVALIDPARAM, "a format of 0 channels");
    if (f.nSamplesPerSec == 0) return refuse(why, DSERR_INVALIDPARAM, "a format of 0 Hz");
    if (f.wBitsPerSample == 0 || f.wBitsPerSample % 8 != 0) {
        return refuse(why, DSERR_INVALIDPARAM, "%u bits per sample is no whole number of bytes",
                      u(f.wBitsPerSample));
    }
    const DWORD block = DWORD{f.nChannels} * (f.wBitsPerSample / 8u);
    if (f.nBlockAlign != block) {
        return refuse(why, DSERR_INVALIDPARAM, "nBlockAlign %u != %u channels x %u bytes",
                      u(f.nBlockAlign), u(f.nChannels), u(f.wBitsPerSample / 8u));
    }
    // Clients compute the byte rate in many ways; one that is off by a little (rounding, off by
    // one) is kept as given, one that is plainly another number is a spoilt record.
    const uint64_t expected = uint64_t{f.nSamplesPerSec} * block;
    const uint64_t given = f.nAvgBytesPerSec;
    const uint64_t off = given > expected ? given - expected : expected - given;
    if (off * kByteRateTolerance > expected && off > 1) {
        return refuse(why, DSERR_INVALIDPARAM, "nAvgBytesPerSec %u, not %u Hz x %u bytes",
                      u(f.nAvgBytesPerSec), u(f.nSamplesPerSec), u(block));
    }
    return DS_OK;
}

// The record is well formed by the time this runs, so a refusal is DSERR_BADFORMAT, not
// DSERR_INVALIDPARAM. Both frequency limits are themselves accepted.
HRESULT check_rate_and_channels(const WAVEFORMATEX& f, std::string* why) {
    if (f.nChannels > 2)
        return refuse(why, DSERR_BADFORMAT, "%u channels, at most 2 play", u(f.nChannels));
    if (f.nSamplesPerSec < DSBFREQUENCY_MIN || f.nSamplesPerSec > DSBFREQUENCY_MAX) {
        return refuse(why, DSERR_BADFORMAT, "%u Hz outside %u..%u", u(f.nSamplesPerSec),
                      u(DSBFREQUENCY_MIN), u(DSBFREQUENCY_MAX));
    }
    return DS_OK;
}

// The codings a secondary buffer plays: 8-, 16-, 24- and 32-bit integers and 32-bit floats, by
// their own tag or as the sub-format of WAVE_FORMAT_EXTENSIBLE.
HRESULT check_coding(const WAVEFORMATEX& f, std::string* why) {
    const WORD bits = f.wBitsPerSample;
    const auto integer = [&] {
        return bits >= 8 && bits <= 32
                   ? DS_OK
                   : refuse(why, DSERR_BADFORMAT, "%u-bit PCM; 8 to 32 bits play", u(bits));
    };
    const auto floating = [&] {
        return bits == 32 ? DS_OK
                          : refuse(why, DSERR_BADFORMAT, "%u-bit float; 32 bits play", u(bits));
    };
    switch (f.wFormatTag) {
        case WAVE_FORMAT_PCM:
            return integer();
        case WAVE_FORMAT_IEEE_FLOAT:
            return floating();
        case WAVE_FORMAT_EXTENSIBLE: {
            constexpr WORD kExtraBytes = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
            if (f.cbSize < kExtraBytes) {
                return refuse(why, DSERR_INVALIDPARAM, "an extensible format with cbSize %u < %u",
                              u(f.cbSize), u(kExtraBytes));
            }
            const auto& x = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(f);
            const WORD valid = x.Samples.wValidBitsPerSample;
            // Fewer valid bits than the container (20 in 24) play as the container: the bits
            // below are the client's padding. No count at all is taken as the whole container.
            if (valid > bits) {
                return refuse(why, DSERR_INVALIDPARAM, "%u valid bits in a %u-bit container",
                              u(valid), u(bits));
            }
            if (x.SubFormat == GUID_NULL) {
                return refuse(why, DSERR_INVALIDPARAM, "an extensible format without sub-format");
            }
            if (x.SubFormat == KSDATAFORMAT_SUBTYPE_PCM) return integer();
            if (x.SubFormat == KSDATAFORMAT_SUBTYPE_IEEE_FLOAT) return floating();
            return refuse(why, DSERR_BADFORMAT, "an extensible sub-format other than PCM or float");
        }
        default:
            return refuse(why, DSERR_BADFORMAT, "format tag 0x%X", u(f.wFormatTag));
    }
}

}  // namespace

// The record is judged before the coding, so a 4-bit compressed format is refused as
// DSERR_INVALIDPARAM for its bits and its tag is never looked at. Rate and channels come last.
HRESULT check_format(const WAVEFORMATEX* format, std::string* why) {
    if (format == nullptr) return refuse(why, DSERR_INVALIDPARAM, "no format");
    if (const HRESULT r = check_record(*format, why); r != DS_OK) return r;
    if (const HRESULT r = check_coding(*format, why); r != DS_OK) return r;
    return check_rate_and_channels(*format, why);
}

HRESULT check_primary_format(const WAVEFORMATEX* format, std::string* why) {
    if (format == nullptr) return refuse(why, DSERR_INVALIDPARAM, "no format");
    if (const HRESULT r = check_record(*format, why); r != DS_OK) return r;
    // The primary format is a wish: companded codes of any size are taken as the record, and
    // the output follows their rate and channels.
    const bool companded =
        format->wFormatTag == WAVE_FORMAT_ALAW || format->wFormatTag == WAVE_FORMAT_MULAW;
    // An extensible wish without a sub-format is taken as integers of its container.
    const auto& x = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(*format);
    const bool unnamed = format->wFormatTag == WAVE_FORMAT_EXTENSIBLE &&
                         format->cbSize >= sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX) &&
                         x.Samples.wValidBitsPerSample <= format->wBitsPerSample &&
                         x.SubFormat == GUID_NULL;
    if (!companded && !unnamed) {
        if (const HRESULT r = check_coding(*format, why); r != DS_OK) return r;
    }
    return check_rate_and_channels(*format, why);
}

// Needs a description that check_description accepted as secondary: the format pointer is followed
// and its block size divided by without a test, and a primary description has no format.
DWORD buffer_bytes(const DSBUFFERDESC& desc) {
    const DWORD block = desc.lpwfxFormat->nBlockAlign;
    // 1001 bytes in blocks of 4 become 1004. The sum is made in 64 bits so that a size near the
    // top of a DWORD cannot wrap to a small one.
    const uint64_t rounded = (uint64_t{desc.dwBufferBytes} + block - 1) / block * block;
    // Rounding up past the largest size goes down to whole blocks instead.
    if (rounded > DSBSIZE_MAX) return desc.dwBufferBytes / block * block;
    return static_cast<DWORD>(rounded);
}

HRESULT check_description(const DSBUFFERDESC* desc, bool version8, std::string* why) {
    if (desc == nullptr) return refuse(why, DSERR_INVALIDPARAM, "no description");
    if (desc->dwSize != kDescSize && desc->dwSize != kOldDescSize) {
        return refuse(why, DSERR_INVALIDPARAM, "dwSize %u, neither %u nor %u", u(desc->dwSize),
                      u(kDescSize), u(kOldDescSize));
    }
    const DWORD flags = desc->dwFlags;
    if ((flags & ~kKnownBufferFlags) != 0) {
        return refuse(why, DSERR_INVALIDPARAM, "unknown flags 0x%X", u(flags & ~kKnownBufferFlags));
    }
    if (desc->dwReserved != 0) {
        return refuse(why, DSERR_INVALIDPARAM, "dwReserved %u != 0", u(desc->dwReserved));
    }
    const DWORD placement = DSBCAPS_LOCHARDWARE | DSBCAPS_LOCSOFTWARE;
    if ((flags & placement) == placement) {
        return refuse(why, DSERR_INVALIDPARAM, "both DSBCAPS_LOCHARDWARE and DSBCAPS_LOCSOFTWARE");
    }
    if ((flags & DSBCAPS_LOCDEFER) != 0 && (flags & placement) != 0) {
        return refuse(why, DSERR_INVALIDPARAM, "DSBCAPS_LOCDEFER with a placement");
    }
    // IDirectSound takes both (the pan goes unheard); IDirectSound8 refuses them.
    if (version8 && (flags & DSBCAPS_CTRL3D) != 0 && (flags & DSBCAPS_CTRLPAN) != 0) {
        return refuse(why, DSERR_INVALIDPARAM, "both DSBCAPS_CTRL3D and DSBCAPS_CTRLPAN");
    }

    if ((flags & DSBCAPS_PRIMARYBUFFER) != 0) {
        // The primary buffer has a device-chosen size and a format set with SetFormat.
        const DWORD secondary_only = DSBCAPS_STATIC | DSBCAPS_CTRLFREQUENCY |
                                     DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_CTRLFX | DSBCAPS_LOCDEFER;
        if ((flags & secondary_only) != 0) {
            return refuse(why, DSERR_INVALIDPARAM, "flags 0x%X are for secondary buffers only",
                          u(flags & secondary_only));
        }
        if (desc->dwBufferBytes != 0 || desc->lpwfxFormat != nullptr) {
            return refuse(why, DSERR_INVALIDPARAM, "a primary buffer with a size or a format");
        }
        return DS_OK;
    }

    const HRESULT format = check_format(desc->lpwfxFormat, why);
    if (format != DS_OK) return format;
    // IDirectSound places a stereo 3D buffer as its mono mixdown; IDirectSound8 refuses it.
    if (version8 && (flags & DSBCAPS_CTRL3D) != 0 && desc->lpwfxFormat->nChannels != 1) {
        return refuse(why, DSERR_INVALIDPARAM, "a 3D buffer of %u channels",
                      u(desc->lpwfxFormat->nChannels));
    }
    if ((flags & DSBCAPS_CTRLFX) != 0) {
        // Effects take integer PCM and at least DSBSIZE_FX_MIN of it.
        const WAVEFORMATEX& f = *desc->lpwfxFormat;
        if (to_format(record_of(f)).coding != Coding::pcm) {
            return refuse(why, DSERR_BADFORMAT, "effects on a format that is not integer PCM");
        }
        const uint64_t least = uint64_t{f.nSamplesPerSec} * f.nBlockAlign * DSBSIZE_FX_MIN / 1000;
        if (desc->dwBufferBytes < least) {
            return refuse(why, DSERR_BUFFERTOOSMALL, "%u bytes, effects need %u",
                          u(desc->dwBufferBytes), static_cast<unsigned>(least));
        }
    }
    if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX) {
        return refuse(why, DSERR_INVALIDPARAM, "%u bytes outside %u..%u", u(desc->dwBufferBytes),
                      u(DSBSIZE_MIN), u(DSBSIZE_MAX));
    }
    return DS_OK;
}

// The value must equal one of the two constants; extra bits are refused, not ignored.
HRESULT check_apply(DWORD apply) {
    return apply == DS3D_IMMEDIATE || apply == DS3D_DEFERRED ? DS_OK : DSERR_INVALIDPARAM;
}

bool finite_vector(float x, float y, float z) {
    return finite(x) && finite(y) && finite(z);
}

// The whole structure is judged before the caller gets an answer, so one bad field refuses it all.
HRESULT check_buffer3d(const DS3DBUFFER& p) {
    if (p.dwSize != sizeof(DS3DBUFFER)) return DSERR_INVALIDPARAM;
    if (!finite_vector(p.vPosition.x, p.vPosition.y, p.vPosition.z)) return DSERR_INVALIDPARAM;
    if (!finite_vector(p.vVelocity.x, p.vVelocity.y, p.vVelocity.z)) return DSERR_INVALIDPARAM;
    if (!finite_vector(p.vConeOrientation.x, p.vConeOrientation.y, p.vConeOrientation.z)) {
        return DSERR_INVALIDPARAM;
    }
    // The angles are unsigned, so an upper limit is enough; the signed volume below needs both
    // ends.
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
    // Must precede the cross product: with a NaN in it the sum would compare unequal to zero and
    // pass.
    if (!finite_vector(f.x, f.y, f.z) || !finite_vector(t.x, t.y, t.z)) return DSERR_INVALIDPARAM;
    // Zero or parallel vectors give no frame to place sound in.
    const double cx = double{f.y} * t.z - double{f.z} * t.y;
    const double cy = double{f.z} * t.x - double{f.x} * t.z;
    const double cz = double{f.x} * t.y - double{f.y} * t.x;
    // The squared length of front x top. Front (0,0,1) with top (0,1,0) gives 1 and passes; with
    // top (0,0,2) it gives 0 and is refused. The vectors need not be perpendicular or of unit
    // length. Doubles keep the squares of large floats from overflowing.
    if (cx * cx + cy * cy + cz * cz == 0.0) return DSERR_INVALIDPARAM;
    return DS_OK;
}

HRESULT check_listener(const DS3DLISTENER& p) {
    if (p.dwSize != sizeof(DS3DLISTENER)) return DSERR_INVALIDPARAM;
    if (!finite_vector(p.vPosition.x, p.vPosition.y, p.vPosition.z)) return DSERR_INVALIDPARAM;
    if (!finite_vector(p.vVelocity.x, p.vVelocity.y, p.vVelocity.z)) return DSERR_INVALIDPARAM;
    // The two vectors are checked as a pair, since each can be valid alone and still be parallel
    // to the other.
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
    if (DSSPEAKER_CONFIG(config) > DSSPEAKER_7POINT1) return DSERR_INVALIDPARAM;
    const DWORD geometry = DSSPEAKER_GEOMETRY(config);
    if (geometry != 0 && (geometry < kGeometryMin || geometry > kGeometryMax)) {
        return DSERR_INVALIDPARAM;
    }
    return DS_OK;
}

}  // namespace dsound
