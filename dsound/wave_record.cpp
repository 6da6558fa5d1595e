/*
 * Converts between the wave records clients pass in and the Format that the streams and renderers
 * use, and copies records back out to a caller. A client's record is first captured as a
 * WaveRecord, which to_format then reduces to rate, channels, bits and coding. Nothing here
 * validates a format, so the checks in validation.cpp have to come first.
 */
#include "dsound/wave_record.h"

#include <cstring>

namespace dsound {

WaveRecord record_of(const WAVEFORMATEX& format) {
    WaveRecord r;
    if (format.wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
        // Reads the full extensible size whatever cbSize says, so the caller must have refused a
        // shorter record already, as check_coding does.
        std::memcpy(&r.record, &format, sizeof(WAVEFORMATEXTENSIBLE));
        r.record.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
        r.bytes = sizeof(WAVEFORMATEXTENSIBLE);
    } else {
        // Nothing after the record is part of a format we play.
        std::memcpy(&r.record.Format, &format, sizeof(WAVEFORMATEX));
        r.record.Format.cbSize = 0;
    }
    return r;
}

// The tag comes from the coding alone, so a format that arrived as extensible comes back under its
// plain tag.
WaveRecord record_of(const Format& format) {
    WaveRecord r;
    WAVEFORMATEX& w = r.record.Format;
    switch (format.coding) {
        case Coding::ieee_float:
            w.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
            break;
        case Coding::alaw:
            w.wFormatTag = WAVE_FORMAT_ALAW;
            break;
        case Coding::mulaw:
            w.wFormatTag = WAVE_FORMAT_MULAW;
            break;
        case Coding::pcm:
            w.wFormatTag = WAVE_FORMAT_PCM;
            break;
    }
    w.nChannels = format.channels;
    w.nSamplesPerSec = format.rate;
    w.nAvgBytesPerSec = format.bytes_per_second();
    w.nBlockAlign = static_cast<WORD>(format.block_align());
    w.wBitsPerSample = format.bits;
    return r;
}

Format to_format(const WaveRecord& r) {
    const WAVEFORMATEX& w = r.wave();
    Format f{w.nSamplesPerSec, w.nChannels, w.wBitsPerSample};
    // Tested before the width, since 32-bit floats would otherwise end in the branch for samples
    // that are not 8 bits.
    if (w.wFormatTag == WAVE_FORMAT_IEEE_FLOAT ||
        (w.wFormatTag == WAVE_FORMAT_EXTENSIBLE &&
         r.record.SubFormat == KSDATAFORMAT_SUBTYPE_IEEE_FLOAT)) {
        f.coding = Coding::ieee_float;
    } else if (w.wBitsPerSample != 8) {
        // G.711 codes are bytes: a wider companded primary format (a wish) plays as PCM.
    } else if (w.wFormatTag == WAVE_FORMAT_ALAW) {
        f.coding = Coding::alaw;
    } else if (w.wFormatTag == WAVE_FORMAT_MULAW) {
        f.coding = Coding::mulaw;
    }
    return f;
}

// One byte can fill a whole buffer: 8-bit PCM is unsigned with its midpoint at 0x80, while wider
// integers and floats are zero in every byte.
uint8_t silence_byte(const Format& format) {
    switch (format.coding) {
        case Coding::alaw:
            return 0xD5;
        case Coding::mulaw:
            return 0xFF;
        default:
            return format.bits == 8 ? 0x80 : 0x00;
    }
}

HRESULT copy_format(const WaveRecord& record, WAVEFORMATEX* out, DWORD size, DWORD* written) {
    if (out == nullptr && written == nullptr) return DSERR_INVALIDPARAM;
    if (out != nullptr) {
        // A short buffer fails before `written` is set; passing a null `out` is how to learn the
        // size.
        if (size < record.bytes) return DSERR_INVALIDPARAM;
        std::memcpy(out, &record.record, record.bytes);
    }
    if (written != nullptr) *written = record.bytes;
    return DS_OK;
}

}  // namespace dsound
