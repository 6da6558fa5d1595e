// Argument checks with DirectSound's documented results, kept apart from the objects so each rule
// is written once.
#pragma once

#include <string>

#include "dsound/renderer.h"
#include "platform/dsound_api.h"

namespace dsound {

// Every flag a secondary or primary description may carry.
inline constexpr DWORD kKnownBufferFlags =
    DSBCAPS_PRIMARYBUFFER | DSBCAPS_STATIC | DSBCAPS_LOCHARDWARE | DSBCAPS_LOCSOFTWARE |
    DSBCAPS_CTRL3D | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME |
    DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_CTRLFX | DSBCAPS_STICKYFOCUS | DSBCAPS_GLOBALFOCUS |
    DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_MUTE3DATMAXDISTANCE | DSBCAPS_LOCDEFER;

// The description sizes accepted: the current one and the older one without guid3DAlgorithm.
inline constexpr DWORD kDescSize = sizeof(DSBUFFERDESC);
inline constexpr DWORD kOldDescSize = offsetof(DSBUFFERDESC, guid3DAlgorithm);

// A secondary buffer's format: PCM of 8, 16, 24 or 32 bits or IEEE float of 32, by its own tag or
// as WAVE_FORMAT_EXTENSIBLE (valid bits up to the container); 1 or 2 channels; 100..200000 Hz;
// the block size that follows; a byte rate within 1% (or 1 byte) of what follows, kept as given.
// DSERR_INVALIDPARAM for a malformed record (no channels, 0 Hz, bits that are no whole bytes,
// wrong block, a short extensible record, more valid bits than the container, no sub-format),
// DSERR_BADFORMAT for a well-formed one we cannot play.
HRESULT check_format(const WAVEFORMATEX* format, std::string* why = nullptr);
// The primary buffer's: as check_format, and also A-law and mu-law of any whole-byte size.
HRESULT check_primary_format(const WAVEFORMATEX* format, std::string* why = nullptr);
// A checked secondary description's size in whole blocks, rounded up.
DWORD buffer_bytes(const DSBUFFERDESC& desc);

// A description of a secondary buffer (format included) or of the primary buffer, for an
// IDirectSound8 device or an older one. A refusal puts the broken rule, with its values, in `why`
// when given.
HRESULT check_description(const DSBUFFERDESC* desc, bool version8, std::string* why = nullptr);

HRESULT check_apply(DWORD apply);
bool finite_vector(float x, float y, float z);
HRESULT check_buffer3d(const DS3DBUFFER& params);
HRESULT check_listener(const DS3DLISTENER& params);
HRESULT check_orientation(const D3DVECTOR& front, const D3DVECTOR& top);
HRESULT check_speaker_config(DWORD config);

}  // namespace dsound
