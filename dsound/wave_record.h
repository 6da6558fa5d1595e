// A buffer's format as its client gave it: the WAVEFORMATEX, and for WAVE_FORMAT_EXTENSIBLE the
// 22 bytes after it, kept so GetFormat hands back what was set (nAvgBytesPerSec included).
#pragma once

#include "dsound/renderer.h"
#include "platform/dsound_api.h"

namespace dsound {

struct WaveRecord {
    WAVEFORMATEXTENSIBLE record{};
    DWORD bytes = sizeof(WAVEFORMATEX);  // 18, or 40 for WAVE_FORMAT_EXTENSIBLE

    const WAVEFORMATEX& wave() const { return record.Format; }
};

// `format` has passed check_format or check_primary_format.
WaveRecord record_of(const WAVEFORMATEX& format);
WaveRecord record_of(const Format& format);
// The format the renderers work with: rate, channels, container bits and coding.
Format to_format(const WaveRecord& record);

// The byte a buffer of this format holds for silence.
uint8_t silence_byte(const Format& format);

// GetFormat of either kind of buffer: the record into `out` when `size` holds it, its size into
// `written`.
HRESULT copy_format(const WaveRecord& record, WAVEFORMATEX* out, DWORD size, DWORD* written);

}  // namespace dsound
