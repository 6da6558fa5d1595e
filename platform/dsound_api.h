// DirectSound and DirectSound3D as the module and the software device see them. On Windows these
// are the system's declarations; elsewhere they are written from the published documentation with
// the same binary layout, so an object made by any code that follows it can be handed across.
#pragma once

#if defined(_WIN32)

#include <dsound.h>
#include <mmreg.h>
#include <windows.h>

#include "platform/com_call.h"

#else

#include <cstdint>

#include "platform/com_call.h"

using HRESULT = int32_t;
using DWORD = uint32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using WORD = uint16_t;
using D3DVALUE = float;
using HWND = void*;
using HANDLE = void*;
using BOOL = int32_t;
using DWORD_PTR = uintptr_t;

// The fields add up to 16 bytes with no padding (4 + 2 + 2 + 8). The first three are integers in
// the machine's byte order, while Data4 is a plain byte sequence.
struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
using REFIID = const GUID&;
using REFGUID = const GUID&;

// Comparing field by field keeps this usable in constant expressions, where memcmp on the object
// is not. The integers are tested first, so most different identifiers are told apart without
// reaching the byte loop.
constexpr bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i) {
        if (a.Data4[i] != b.Data4[i]) return false;
    }
    return true;
}

// Three packed floats, 12 bytes. The parameter structures below embed it by value, so an added
// field or stricter alignment would shift everything after it.
struct D3DVECTOR {
    D3DVALUE x;
    D3DVALUE y;
    D3DVALUE z;
};

#pragma pack(push, 1)
// Byte packing makes this 18 bytes. With natural alignment the compiler would round the size up to
// 20, and the fields that follow it in the extensible form would start two bytes late. For 16-bit
// stereo PCM at 44100 Hz, nBlockAlign is 2 * 16 / 8 = 4 and nAvgBytesPerSec is 44100 * 4 = 176400.
struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    // Counts the extra format bytes that follow this structure, not the size of the structure
    // itself.
    WORD cbSize;
};

// WAVEFORMATEX followed by the fields its cbSize of 22 announces for WAVE_FORMAT_EXTENSIBLE.
struct WAVEFORMATEXTENSIBLE {
    // The whole structure is 40 bytes: 18 here, then 2 for the union, 4 for the channel mask and
    // 16 for the subformat. The last three make up the 22 bytes that cbSize announces.
    WAVEFORMATEX Format;
    union {
        // Says how many bits of each sample container carry signal, for example 24 when
        // wBitsPerSample is 32. The container size still decides the block alignment.
        WORD wValidBitsPerSample;
        WORD wSamplesPerBlock;
        WORD wReserved;
    } Samples;
    // One bit for each speaker position, with channels interleaved in order of rising bit. Front
    // left and front right give 0x1 | 0x2 = 0x3.
    DWORD dwChannelMask;
    // Holds the real sample type, since wFormatTag says only WAVE_FORMAT_EXTENSIBLE. It is
    // compared with identifiers such as KSDATAFORMAT_SUBTYPE_PCM below.
    GUID SubFormat;
};
#pragma pack(pop)

// The caller fills in dwSize before the call, which tells the receiver how much of the structure
// is there. It is 36 bytes with 32-bit pointers and 40 with 64-bit ones; an older, shorter form
// ends before guid3DAlgorithm, so that field may be read only when dwSize covers it.
struct DSBUFFERDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
    // Null for a primary buffer, whose format is set through SetFormat instead.
    WAVEFORMATEX* lpwfxFormat;
    GUID guid3DAlgorithm;
};

// Twenty-four DWORDs, 96 bytes on each target. The caller sets dwSize and the device fills in the
// rest, so the order of the fields is part of the binary contract even for values a device reports
// as 0.
struct DSCAPS {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwMinSecondarySampleRate;
    DWORD dwMaxSecondarySampleRate;
    DWORD dwPrimaryBuffers;
    DWORD dwMaxHwMixingAllBuffers;
    DWORD dwMaxHwMixingStaticBuffers;
    DWORD dwMaxHwMixingStreamingBuffers;
    DWORD dwFreeHwMixingAllBuffers;
    DWORD dwFreeHwMixingStaticBuffers;
    DWORD dwFreeHwMixingStreamingBuffers;
    DWORD dwMaxHw3DAllBuffers;
    DWORD dwMaxHw3DStaticBuffers;
    DWORD dwMaxHw3DStreamingBuffers;
    DWORD dwFreeHw3DAllBuffers;
    DWORD dwFreeHw3DStaticBuffers;
    DWORD dwFreeHw3DStreamingBuffers;
    DWORD dwTotalHwMemBytes;
    DWORD dwFreeHwMemBytes;
    DWORD dwMaxContigFreeHwMemBytes;
    DWORD dwUnlockTransferRateHwBuffers;
    DWORD dwPlayCpuOverheadSwBuffers;
    DWORD dwReserved1;
    DWORD dwReserved2;
};

// Filled by IDirectSoundBuffer::GetCaps after the caller sets dwSize to 20.
struct DSBCAPS {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwUnlockTransferRate;
    DWORD dwPlayCpuOverhead;
};

// Holds a buffer's 3D settings in one block of 64 bytes, so that SetAllParameters can change them
// together. It has no pointers, and its size is therefore the same on 32-bit and 64-bit targets.
struct DS3DBUFFER {
    DWORD dwSize;
    D3DVECTOR vPosition;
    D3DVECTOR vVelocity;
    DWORD dwInsideConeAngle;
    DWORD dwOutsideConeAngle;
    D3DVECTOR vConeOrientation;
    LONG lConeOutsideVolume;
    D3DVALUE flMinDistance;
    D3DVALUE flMaxDistance;
    DWORD dwMode;
};

// Also 64 bytes: the size field, four vectors of 12 bytes and three floats. The front and top
// vectors together fix the listener's orientation.
struct DS3DLISTENER {
    DWORD dwSize;
    D3DVECTOR vPosition;
    D3DVECTOR vVelocity;
    D3DVECTOR vOrientFront;
    D3DVECTOR vOrientTop;
    D3DVALUE flDistanceFactor;
    D3DVALUE flRolloffFactor;
    D3DVALUE flDopplerFactor;
};

// Pairs a byte offset in the buffer with the event to signal there. With 64-bit handles the
// compiler inserts 4 bytes after dwOffset, making each array element 16 bytes rather than 8.
struct DSBPOSITIONNOTIFY {
    DWORD dwOffset;
    HANDLE hEventNotify;
};

// The reserved fields are pointer-sized, so this takes 32 bytes on a 32-bit target and 40 on a
// 64-bit one.
struct DSEFFECTDESC {
    DWORD dwSize;
    DWORD dwFlags;
    GUID guidDSFXClass;
    DWORD_PTR dwReserved1;
    DWORD_PTR dwReserved2;
};

// Unlike in DSEFFECTDESC, the reserved fields here are plain DWORDs, which keeps the size at 48
// bytes whatever the pointer width.
struct DSCEFFECTDESC {
    DWORD dwSize;
    DWORD dwFlags;
    GUID guidDSCFXClass;
    GUID guidDSCFXInstance;
    DWORD dwReserved1;
    DWORD dwReserved2;
};

// As with DSBUFFERDESC, dwSize shows which form the caller passed: the older one stops after
// lpwfxFormat. The two effect fields exist only when dwSize covers them, and dwFXCount gives the
// length of the array at lpDSCFXDesc.
struct DSCBUFFERDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
    WAVEFORMATEX* lpwfxFormat;
    DWORD dwFXCount;
    DSCEFFECTDESC* lpDSCFXDesc;
};

struct DSCCAPS {
    DWORD dwSize;
    DWORD dwFlags;
    // A mask of the WAVE_FORMAT_ rate, channel and width bits defined near the end.
    DWORD dwFormats;
    DWORD dwChannels;
};

struct DSCBCAPS {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
};

// Declared ahead because IDirectSound and IDirectSoundBuffer name each other in their method
// signatures.
struct IDirectSoundBuffer;

// Interfaces hold pure virtual methods only, in the documented order: that order is the vtable.
struct IUnknown {
    // On success the returned pointer carries its own reference, which the caller must give back
    // with Release.
    virtual HRESULT ZAU_COM_CALL QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG ZAU_COM_CALL AddRef() = 0;
    // Returns the remaining count, and an implementation frees the object when that reaches 0. The
    // interfaces declare no virtual destructor, because it would add vtable slots that COM callers
    // do not expect; an object is therefore never to be deleted through one of these pointers.
    virtual ULONG ZAU_COM_CALL Release() = 0;
};

// The three inherited methods take vtable slots 0 to 2, so CreateSoundBuffer is slot 3 and
// Initialize is slot 10. Reordering, inserting or overloading a method here would make callers
// built elsewhere reach the wrong function.
struct IDirectSound : IUnknown {
    virtual HRESULT ZAU_COM_CALL CreateSoundBuffer(const DSBUFFERDESC* desc,
                                                   IDirectSoundBuffer** buffer,
                                                   IUnknown* outer) = 0;
    virtual HRESULT ZAU_COM_CALL GetCaps(DSCAPS* caps) = 0;
    // The duplicate shares the original's sample memory but has its own position and playback
    // settings, so writing through one buffer changes what both play.
    virtual HRESULT ZAU_COM_CALL DuplicateSoundBuffer(IDirectSoundBuffer* original,
                                                      IDirectSoundBuffer** duplicate) = 0;
    virtual HRESULT ZAU_COM_CALL SetCooperativeLevel(HWND window, DWORD level) = 0;
    virtual HRESULT ZAU_COM_CALL Compact() = 0;
    virtual HRESULT ZAU_COM_CALL GetSpeakerConfig(DWORD* config) = 0;
    virtual HRESULT ZAU_COM_CALL SetSpeakerConfig(DWORD config) = 0;
    virtual HRESULT ZAU_COM_CALL Initialize(const GUID* device) = 0;
};

// These methods fill slots 3 to 20. IDirectSoundBuffer8 continues from slot 21, so nothing can be
// appended here without moving its methods.
struct IDirectSoundBuffer : IUnknown {
    virtual HRESULT ZAU_COM_CALL GetCaps(DSBCAPS* caps) = 0;
    // Reports two byte offsets. The stretch from the play cursor up to the write cursor is already
    // committed to output, so new audio belongs at or after the write cursor.
    virtual HRESULT ZAU_COM_CALL GetCurrentPosition(DWORD* play, DWORD* write) = 0;
    // Because a format can be longer than WAVEFORMATEX, a caller can first pass a null format to
    // learn the needed size through written, then call again with enough room.
    virtual HRESULT ZAU_COM_CALL GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) = 0;
    virtual HRESULT ZAU_COM_CALL GetVolume(LONG* volume) = 0;
    virtual HRESULT ZAU_COM_CALL GetPan(LONG* pan) = 0;
    virtual HRESULT ZAU_COM_CALL GetFrequency(DWORD* frequency) = 0;
    virtual HRESULT ZAU_COM_CALL GetStatus(DWORD* status) = 0;
    virtual HRESULT ZAU_COM_CALL Initialize(IDirectSound* ds, const DSBUFFERDESC* desc) = 0;
    // A lock that runs past the end of the buffer comes back as two regions. In a 1000-byte
    // buffer, offset 900 with 300 bytes gives 100 bytes at 900 and 200 bytes at 0. Without a wrap,
    // the second region is null with a length of 0.
    virtual HRESULT ZAU_COM_CALL Lock(DWORD offset, DWORD bytes, void** region1, DWORD* bytes1,
                                      void** region2, DWORD* bytes2, DWORD flags) = 0;
    virtual HRESULT ZAU_COM_CALL Play(DWORD reserved, DWORD priority, DWORD flags) = 0;
    virtual HRESULT ZAU_COM_CALL SetCurrentPosition(DWORD position) = 0;
    virtual HRESULT ZAU_COM_CALL SetFormat(const WAVEFORMATEX* format) = 0;
    virtual HRESULT ZAU_COM_CALL SetVolume(LONG volume) = 0;
    virtual HRESULT ZAU_COM_CALL SetPan(LONG pan) = 0;
    virtual HRESULT ZAU_COM_CALL SetFrequency(DWORD frequency) = 0;
    virtual HRESULT ZAU_COM_CALL Stop() = 0;
    // Takes the same two pointers that Lock returned, with the number of bytes actually written to
    // each, which may be less than was locked.
    virtual HRESULT ZAU_COM_CALL Unlock(void* region1, DWORD bytes1, void* region2,
                                        DWORD bytes2) = 0;
    virtual HRESULT ZAU_COM_CALL Restore() = 0;
};

// The setters that take an apply argument can act at once or wait. With DS3D_DEFERRED the value is
// held until CommitDeferredSettings, so position, velocity and orientation can change as a single
// step.
struct IDirectSound3DListener : IUnknown {
    virtual HRESULT ZAU_COM_CALL GetAllParameters(DS3DLISTENER* params) = 0;
    virtual HRESULT ZAU_COM_CALL GetDistanceFactor(D3DVALUE* factor) = 0;
    virtual HRESULT ZAU_COM_CALL GetDopplerFactor(D3DVALUE* factor) = 0;
    virtual HRESULT ZAU_COM_CALL GetOrientation(D3DVECTOR* front, D3DVECTOR* top) = 0;
    virtual HRESULT ZAU_COM_CALL GetPosition(D3DVECTOR* position) = 0;
    virtual HRESULT ZAU_COM_CALL GetRolloffFactor(D3DVALUE* factor) = 0;
    virtual HRESULT ZAU_COM_CALL GetVelocity(D3DVECTOR* velocity) = 0;
    virtual HRESULT ZAU_COM_CALL SetAllParameters(const DS3DLISTENER* params, DWORD apply) = 0;
    virtual HRESULT ZAU_COM_CALL SetDistanceFactor(D3DVALUE factor, DWORD apply) = 0;
    virtual HRESULT ZAU_COM_CALL SetDopplerFactor(D3DVALUE factor, DWORD apply) = 0;
    // Takes both vectors as loose floats, whereas GetOrientation returns them as two D3DVECTORs.
    // The order is front first, then top.
    virtual HRESULT ZAU_COM_CALL SetOrientation(D3DVALUE front_x, D3DVALUE front_y,
                                                D3DVALUE front_z, D3DVALUE top_x, D3DVALUE top_y,
                                                D3DVALUE top_z, DWORD apply) = 0;
    virtual HRESULT ZAU_COM_CALL SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) = 0;
    virtual HRESULT ZAU_COM_CALL SetRolloffFactor(D3DVALUE factor, DWORD apply) = 0;
    virtual HRESULT ZAU_COM_CALL SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) = 0;
    // Applies the deferred settings of the listener and of the 3D buffers on the same device, not
    // just those of the listener.
    virtual HRESULT ZAU_COM_CALL CommitDeferredSettings() = 0;
};

// Reached by QueryInterface from a buffer created with DSBCAPS_CTRL3D. It has no commit method:
// deferred changes made here wait for the listener's CommitDeferredSettings.
struct IDirectSound3DBuffer : IUnknown {
    virtual HRESULT ZAU_COM_CALL GetAllParameters(DS3DBUFFER* params) = 0;
    virtual HRESULT ZAU_COM_CALL GetConeAngles(DWORD* inside, DWORD* outside) = 0;
    virtual HRESULT ZAU_COM_CALL GetConeOrientation(D3DVECTOR* orientation) = 0;
    virtual HRESULT ZAU_COM_CALL GetConeOutsideVolume(LONG* volume) = 0;
    virtual HRESULT ZAU_COM_CALL GetMaxDistance(D3DVALUE* distance) = 0;
    virtual HRESULT ZAU_COM_CALL GetMinDistance(D3DVALUE* distance) = 0;
    virtual HRESULT ZAU_COM_CALL GetMode(DWORD* mode) = 0;
    virtual HRESULT ZAU_COM_CALL GetPosition(D3DVECTOR* position) = 0;
    virtual HRESULT ZAU_COM_CALL GetVelocity(D3DVECTOR* velocity) = 0;
    virtual HRESULT ZAU_COM_CALL SetAllParameters(const DS3DBUFFER* params, DWORD apply) = 0;
    // Both angles are full widths in degrees, and the inside angle must not exceed the outside
    // one. Between the two, the volume moves from its normal level toward the cone's outside
    // volume.
    virtual HRESULT ZAU_COM_CALL SetConeAngles(DWORD inside, DWORD outside, DWORD apply) = 0;
    virtual HRESULT ZAU_COM_CALL SetConeOrientation(D3DVALUE x, D3DVALUE y, D3DVALUE z,
                                                    DWORD apply) = 0;
    virtual HRESULT ZAU_COM_CALL SetConeOutsideVolume(LONG volume, DWORD apply) = 0;
    virtual HRESULT ZAU_COM_CALL SetMaxDistance(D3DVALUE distance, DWORD apply) = 0;
    virtual HRESULT ZAU_COM_CALL SetMinDistance(D3DVALUE distance, DWORD apply) = 0;
    virtual HRESULT ZAU_COM_CALL SetMode(DWORD mode, DWORD apply) = 0;
    virtual HRESULT ZAU_COM_CALL SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) = 0;
    virtual HRESULT ZAU_COM_CALL SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) = 0;
};

// Adds one method at slot 11, so a pointer to this interface can also serve wherever an
// IDirectSound is expected.
struct IDirectSound8 : IDirectSound {
    virtual HRESULT ZAU_COM_CALL VerifyCertification(DWORD* certified) = 0;
};

// Keeps the 21 slots of the base interface and adds its own at 21, 22 and 23.
struct IDirectSoundBuffer8 : IDirectSoundBuffer {
    // The effects and results arrays each have count elements. Each result is one of the DSFXR_
    // values below.
    virtual HRESULT ZAU_COM_CALL SetFX(DWORD count, DSEFFECTDESC* effects, DWORD* results) = 0;
    virtual HRESULT ZAU_COM_CALL AcquireResources(DWORD flags, DWORD count, DWORD* results) = 0;
    // Selects an object by class and by its index among the matches, then returns the requested
    // interface with a reference the caller must release. GUID_All_Objects matches every class.
    virtual HRESULT ZAU_COM_CALL GetObjectInPath(REFGUID object, DWORD index, REFGUID interface,
                                                 void** out) = 0;
};

// A separate interface on a buffer created with DSBCAPS_CTRLPOSITIONNOTIFY. The array must hold
// count entries, and a new call replaces the earlier set.
struct IDirectSoundNotify : IUnknown {
    virtual HRESULT ZAU_COM_CALL SetNotificationPositions(DWORD count,
                                                          const DSBPOSITIONNOTIFY* positions) = 0;
};

// A generic way to reach device extensions: a GUID names the property set and a number names the
// property within it. The byte counts let the receiver check both blocks before it touches them.
struct IKsPropertySet : IUnknown {
    virtual HRESULT ZAU_COM_CALL Get(REFGUID set, ULONG id, void* instance, ULONG instance_bytes,
                                     void* data, ULONG data_bytes, ULONG* returned) = 0;
    virtual HRESULT ZAU_COM_CALL Set(REFGUID set, ULONG id, void* instance, ULONG instance_bytes,
                                     void* data, ULONG data_bytes) = 0;
    virtual HRESULT ZAU_COM_CALL QuerySupport(REFGUID set, ULONG id, ULONG* support) = 0;
};

// Needed before their definitions because the capture device and the full-duplex interface return
// pointers to them.
struct IDirectSoundCaptureBuffer;
struct IDirectSoundCaptureBuffer8;
struct IDirectSoundBuffer8;

// IDirectSoundCapture8 is the same interface under the same IID.
struct IDirectSoundCapture : IUnknown {
    virtual HRESULT ZAU_COM_CALL CreateCaptureBuffer(const DSCBUFFERDESC* desc,
                                                     IDirectSoundCaptureBuffer** buffer,
                                                     IUnknown* outer) = 0;
    virtual HRESULT ZAU_COM_CALL GetCaps(DSCCAPS* caps) = 0;
    virtual HRESULT ZAU_COM_CALL Initialize(const GUID* device) = 0;
};
using IDirectSoundCapture8 = IDirectSoundCapture;

// Similar to the playback buffer but with a different layout: Lock is slot 8 here and slot 11
// there, so the two interfaces cannot stand in for each other.
struct IDirectSoundCaptureBuffer : IUnknown {
    virtual HRESULT ZAU_COM_CALL GetCaps(DSCBCAPS* caps) = 0;
    // The read cursor marks the end of the data that is ready to be copied out; the capture cursor
    // runs ahead of it.
    virtual HRESULT ZAU_COM_CALL GetCurrentPosition(DWORD* capture, DWORD* read) = 0;
    virtual HRESULT ZAU_COM_CALL GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) = 0;
    virtual HRESULT ZAU_COM_CALL GetStatus(DWORD* status) = 0;
    virtual HRESULT ZAU_COM_CALL Initialize(IDirectSoundCapture* capture,
                                            const DSCBUFFERDESC* desc) = 0;
    virtual HRESULT ZAU_COM_CALL Lock(DWORD offset, DWORD bytes, void** region1, DWORD* bytes1,
                                      void** region2, DWORD* bytes2, DWORD flags) = 0;
    virtual HRESULT ZAU_COM_CALL Start(DWORD flags) = 0;
    virtual HRESULT ZAU_COM_CALL Stop() = 0;
    virtual HRESULT ZAU_COM_CALL Unlock(void* region1, DWORD bytes1, void* region2,
                                        DWORD bytes2) = 0;
};

// Continues after the nine capture methods, at slots 12 and 13.
struct IDirectSoundCaptureBuffer8 : IDirectSoundCaptureBuffer {
    virtual HRESULT ZAU_COM_CALL GetObjectInPath(REFGUID object, DWORD index, REFGUID interface,
                                                 void** out) = 0;
    virtual HRESULT ZAU_COM_CALL GetFXStatus(DWORD count, DWORD* results) = 0;
};

// Creates a capture buffer and a playback buffer in one call and returns both through the last two
// arguments.
struct IDirectSoundFullDuplex : IUnknown {
    virtual HRESULT ZAU_COM_CALL Initialize(const GUID* capture_device, const GUID* render_device,
                                            const DSCBUFFERDESC* capture_desc,
                                            const DSBUFFERDESC* render_desc, HWND window,
                                            DWORD level,
                                            IDirectSoundCaptureBuffer8** capture_buffer,
                                            IDirectSoundBuffer8** render_buffer) = 0;
};

// What a COM server returns for a class identifier; callers then create objects through it. A
// non-null outer asks for aggregation, and a class without support for that answers
// CLASS_E_NOAGGREGATION.
struct IClassFactory : IUnknown {
    virtual HRESULT ZAU_COM_CALL CreateInstance(IUnknown* outer, REFIID riid, void** object) = 0;
    virtual HRESULT ZAU_COM_CALL LockServer(BOOL lock) = 0;
};

// Declared inline constexpr, these identifiers have one definition across all source files that
// include the header, so no separate file has to define them.
inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr GUID IID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// This identifier and the next three differ only in the last byte of Data1, 0x83 to 0x86, so a
// comparison must cover that field.
inline constexpr GUID IID_IDirectSound = {
    0x279AFA83, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
inline constexpr GUID IID_IDirectSound3DListener = {
    0x279AFA84, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
inline constexpr GUID IID_IDirectSoundBuffer = {
    0x279AFA85, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
inline constexpr GUID IID_IDirectSound3DBuffer = {
    0x279AFA86, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};

inline constexpr GUID IID_IDirectSound8 = {
    0xC50A7E93, 0xF395, 0x4834, {0x9E, 0xF6, 0x7F, 0xA9, 0x9D, 0xE5, 0x09, 0x66}};
inline constexpr GUID IID_IDirectSoundBuffer8 = {
    0x6825A449, 0x7524, 0x4D82, {0x92, 0x0F, 0x50, 0xE3, 0x6A, 0xB3, 0xAB, 0x1E}};
inline constexpr GUID IID_IDirectSoundNotify = {
    0xB0210783, 0x89CD, 0x11D0, {0xAF, 0x08, 0x00, 0xA0, 0xC9, 0x25, 0xCD, 0x16}};
inline constexpr GUID IID_IKsPropertySet = {
    0x31EFAC30, 0x515C, 0x11D0, {0xA9, 0xAA, 0x00, 0xAA, 0x00, 0x61, 0xBE, 0x93}};
inline constexpr GUID IID_IClassFactory = {
    0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr GUID CLSID_DirectSound = {
    0x47D4D946, 0x62E8, 0x11CF, {0x93, 0xBC, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
inline constexpr GUID CLSID_DirectSound8 = {
    0x3901CC3F, 0x84B5, 0x4FA4, {0xBA, 0x35, 0xAA, 0x81, 0x72, 0xB8, 0xA0, 0x9B}};
// The four default-device identifiers share everything but Data1, which ends in 0 for playback, 1
// for capture, 2 for voice playback and 3 for voice capture.
inline constexpr GUID DSDEVID_DefaultPlayback = {
    0xDEF00000, 0x9C6D, 0x47ED, {0xAA, 0xF1, 0x4D, 0xDA, 0x8F, 0x2B, 0x5C, 0x03}};
inline constexpr GUID DSDEVID_DefaultVoicePlayback = {
    0xDEF00002, 0x9C6D, 0x47ED, {0xAA, 0xF1, 0x4D, 0xDA, 0x8F, 0x2B, 0x5C, 0x03}};
inline constexpr GUID IID_IDirectSoundCapture = {
    0xB0210781, 0x89CD, 0x11D0, {0xAF, 0x08, 0x00, 0xA0, 0xC9, 0x25, 0xCD, 0x16}};
inline constexpr GUID IID_IDirectSoundCapture8 = IID_IDirectSoundCapture;
inline constexpr GUID IID_IDirectSoundCaptureBuffer = {
    0xB0210782, 0x89CD, 0x11D0, {0xAF, 0x08, 0x00, 0xA0, 0xC9, 0x25, 0xCD, 0x16}};
inline constexpr GUID IID_IDirectSoundCaptureBuffer8 = {
    0x00990DF4, 0x0DBB, 0x4872, {0x83, 0x3E, 0x6D, 0x30, 0x3E, 0x80, 0xAE, 0xB6}};
inline constexpr GUID IID_IDirectSoundFullDuplex = {
    0xEDCB4C7A, 0xDAAB, 0x4216, {0xA4, 0x2E, 0x6C, 0x50, 0x59, 0x6D, 0xDC, 0x1D}};
inline constexpr GUID CLSID_DirectSoundCapture = {
    0xB0210780, 0x89CD, 0x11D0, {0xAF, 0x08, 0x00, 0xA0, 0xC9, 0x25, 0xCD, 0x16}};
inline constexpr GUID CLSID_DirectSoundCapture8 = {
    0xE4BCAC13, 0x7F99, 0x4908, {0x9A, 0x8E, 0x74, 0xE3, 0xBF, 0x24, 0xB6, 0xE1}};
inline constexpr GUID CLSID_DirectSoundFullDuplex = {
    0xFEA4300C, 0x7959, 0x4147, {0xB2, 0x6A, 0x23, 0x77, 0xB9, 0xE7, 0xA9, 0x1D}};
inline constexpr GUID DSDEVID_DefaultCapture = {
    0xDEF00001, 0x9C6D, 0x47ED, {0xAA, 0xF1, 0x4D, 0xDA, 0x8F, 0x2B, 0x5C, 0x03}};
inline constexpr GUID DSDEVID_DefaultVoiceCapture = {
    0xDEF00003, 0x9C6D, 0x47ED, {0xAA, 0xF1, 0x4D, 0xDA, 0x8F, 0x2B, 0x5C, 0x03}};
inline constexpr GUID GUID_All_Objects = {
    0xAA114DE5, 0xC262, 0x4169, {0xA1, 0xC8, 0x23, 0xD6, 0x98, 0xCC, 0x73, 0xB5}};
// Data1 holds the matching wave format tag, 1 for PCM and 3 for float below; the remaining fields
// are the same in both.
inline constexpr GUID KSDATAFORMAT_SUBTYPE_PCM = {
    0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr GUID KSDATAFORMAT_SUBTYPE_IEEE_FLOAT = {
    0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// Results.
inline constexpr HRESULT S_OK = 0;
// Success is judged by sign: S_FALSE is 1 and still counts as success, so a test for equality with
// S_OK would wrongly treat it as failure.
inline constexpr HRESULT S_FALSE = 1;
// The literal does not fit a signed 32-bit integer, hence the cast. It wraps to -2147467262, and
// that negative sign is what marks a failure.
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
inline constexpr HRESULT E_PROP_ID_UNSUPPORTED = static_cast<HRESULT>(0x80070490);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111);
inline constexpr HRESULT DS_OK = 0;
inline constexpr HRESULT DSERR_GENERIC = static_cast<HRESULT>(0x80004005);
// Some DSERR_ names repeat the value of a general COM result: this one equals E_NOTIMPL, and the
// next equals E_NOINTERFACE. Using both names as cases in one switch would not compile.
inline constexpr HRESULT DSERR_UNSUPPORTED = static_cast<HRESULT>(0x80004001);
inline constexpr HRESULT DSERR_NOINTERFACE = static_cast<HRESULT>(0x80004002);
inline constexpr HRESULT DSERR_INVALIDPARAM = static_cast<HRESULT>(0x80070057);
inline constexpr HRESULT DSERR_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
// From here, codes beginning with 0x8878 belong to DirectSound itself, with the error number in
// the low 16 bits: 0x000A is 10.
inline constexpr HRESULT DSERR_ALLOCATED = static_cast<HRESULT>(0x8878000A);
inline constexpr HRESULT DSERR_CONTROLUNAVAIL = static_cast<HRESULT>(0x8878001E);
inline constexpr HRESULT DSERR_INVALIDCALL = static_cast<HRESULT>(0x88780032);
inline constexpr HRESULT DSERR_PRIOLEVELNEEDED = static_cast<HRESULT>(0x88780046);
inline constexpr HRESULT DSERR_BADFORMAT = static_cast<HRESULT>(0x88780064);
inline constexpr HRESULT DSERR_NODRIVER = static_cast<HRESULT>(0x88780078);
inline constexpr HRESULT DSERR_ALREADYINITIALIZED = static_cast<HRESULT>(0x88780082);
inline constexpr HRESULT DSERR_NOAGGREGATION = static_cast<HRESULT>(0x80040110);
inline constexpr HRESULT DSERR_BUFFERLOST = static_cast<HRESULT>(0x88780096);
inline constexpr HRESULT DSERR_OTHERAPPHASPRIO = static_cast<HRESULT>(0x887800A0);
inline constexpr HRESULT DSERR_UNINITIALIZED = static_cast<HRESULT>(0x887800AA);
inline constexpr HRESULT DSERR_BUFFERTOOSMALL = static_cast<HRESULT>(0x887800B4);
inline constexpr HRESULT DSERR_DS8_REQUIRED = static_cast<HRESULT>(0x887800BE);
inline constexpr HRESULT DSERR_FXUNAVAILABLE = static_cast<HRESULT>(0x887800DC);
inline constexpr HRESULT DSERR_OBJECTNOTFOUND = static_cast<HRESULT>(0x88781161);

// Sample formats.
inline constexpr WORD WAVE_FORMAT_PCM = 1;
inline constexpr WORD WAVE_FORMAT_IEEE_FLOAT = 3;
inline constexpr WORD WAVE_FORMAT_ALAW = 6;
inline constexpr WORD WAVE_FORMAT_MULAW = 7;
// Signals that the structure is really a WAVEFORMATEXTENSIBLE and that SubFormat names the sample
// type.
inline constexpr WORD WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

// Position notifications.
inline constexpr DWORD DSBPN_OFFSETSTOP = 0xFFFFFFFF;
inline constexpr DWORD DSBNOTIFICATIONS_MAX = 100000;

// IDirectSound8::VerifyCertification.
inline constexpr DWORD DS_CERTIFIED = 0;
inline constexpr DWORD DS_UNCERTIFIED = 1;

// Per-effect results of SetFX and AcquireResources.
inline constexpr DWORD DSFXR_PRESENT = 0;
inline constexpr DWORD DSFXR_LOCHARDWARE = 1;
inline constexpr DWORD DSFXR_LOCSOFTWARE = 2;
inline constexpr DWORD DSFXR_UNALLOCATED = 3;
inline constexpr DWORD DSFXR_FAILED = 4;
inline constexpr DWORD DSFXR_UNKNOWN = 5;

// Effects need a buffer holding at least this much audio.
inline constexpr DWORD DSBSIZE_FX_MIN = 150;  // milliseconds

// Buffer description flags.
inline constexpr DWORD DSBCAPS_PRIMARYBUFFER = 0x1;
// These are single bits to be combined with OR. A method that changes pan, volume or frequency
// works only on a buffer created with the matching CTRL flag.
inline constexpr DWORD DSBCAPS_STATIC = 0x2;
inline constexpr DWORD DSBCAPS_LOCHARDWARE = 0x4;
inline constexpr DWORD DSBCAPS_LOCSOFTWARE = 0x8;
inline constexpr DWORD DSBCAPS_CTRL3D = 0x10;
inline constexpr DWORD DSBCAPS_CTRLFREQUENCY = 0x20;
inline constexpr DWORD DSBCAPS_CTRLPAN = 0x40;
inline constexpr DWORD DSBCAPS_CTRLVOLUME = 0x80;
inline constexpr DWORD DSBCAPS_CTRLPOSITIONNOTIFY = 0x100;
inline constexpr DWORD DSBCAPS_CTRLFX = 0x200;
inline constexpr DWORD DSBCAPS_STICKYFOCUS = 0x4000;
inline constexpr DWORD DSBCAPS_GLOBALFOCUS = 0x8000;
inline constexpr DWORD DSBCAPS_GETCURRENTPOSITION2 = 0x10000;
inline constexpr DWORD DSBCAPS_MUTE3DATMAXDISTANCE = 0x20000;
inline constexpr DWORD DSBCAPS_LOCDEFER = 0x40000;

// Play has its own bit values for location: hardware is 0x2 here, 0x4 in the buffer description
// and 0x8 in the status word. Flags must be translated, never copied, between the three sets.
inline constexpr DWORD DSBPLAY_LOOPING = 0x1;
inline constexpr DWORD DSBPLAY_LOCHARDWARE = 0x2;
inline constexpr DWORD DSBPLAY_LOCSOFTWARE = 0x4;
inline constexpr DWORD DSBPLAY_TERMINATEBY_TIME = 0x8;
inline constexpr DWORD DSBPLAY_TERMINATEBY_DISTANCE = 0x10;
inline constexpr DWORD DSBPLAY_TERMINATEBY_PRIORITY = 0x20;

inline constexpr DWORD DSCAPS_PRIMARYMONO = 0x1;
inline constexpr DWORD DSCAPS_PRIMARYSTEREO = 0x2;
inline constexpr DWORD DSCAPS_PRIMARY8BIT = 0x4;
inline constexpr DWORD DSCAPS_PRIMARY16BIT = 0x8;
inline constexpr DWORD DSCAPS_CONTINUOUSRATE = 0x10;
inline constexpr DWORD DSCAPS_EMULDRIVER = 0x20;
inline constexpr DWORD DSCAPS_CERTIFIED = 0x40;
inline constexpr DWORD DSCAPS_SECONDARYMONO = 0x100;
inline constexpr DWORD DSCAPS_SECONDARYSTEREO = 0x200;
inline constexpr DWORD DSCAPS_SECONDARY8BIT = 0x400;
inline constexpr DWORD DSCAPS_SECONDARY16BIT = 0x800;

// A snapshot that GetStatus returns as a mask; a looping buffer reports both the playing and the
// looping bit, 0x1 | 0x4 = 0x5.
inline constexpr DWORD DSBSTATUS_PLAYING = 0x1;
inline constexpr DWORD DSBSTATUS_BUFFERLOST = 0x2;
inline constexpr DWORD DSBSTATUS_LOOPING = 0x4;
inline constexpr DWORD DSBSTATUS_LOCHARDWARE = 0x8;
inline constexpr DWORD DSBSTATUS_LOCSOFTWARE = 0x10;

// With this flag Lock starts at the write cursor and ignores the offset argument; with the next
// one it ignores the byte count.
inline constexpr DWORD DSBLOCK_FROMWRITECURSOR = 0x1;
inline constexpr DWORD DSBLOCK_ENTIREBUFFER = 0x2;

// Capture: buffer flags, Start, status, Lock, and the device's caps.
inline constexpr DWORD DSCBCAPS_CTRLFX = 0x200;
inline constexpr DWORD DSCBCAPS_WAVEMAPPED = 0x80000000;
inline constexpr DWORD DSCBSTART_LOOPING = 0x1;
inline constexpr DWORD DSCBSTATUS_CAPTURING = 0x1;
inline constexpr DWORD DSCBSTATUS_LOOPING = 0x2;
// The value differs from DSBLOCK_ENTIREBUFFER, which is 0x2, so the playback constant cannot be
// used for a capture lock.
inline constexpr DWORD DSCBLOCK_ENTIREBUFFER = 0x1;
inline constexpr DWORD DSCCAPS_MULTIPLECAPTURE = 0x1;
inline constexpr DWORD DSCCAPS_EMULDRIVER = 0x20;
inline constexpr DWORD DSCCAPS_CERTIFIED = 0x40;

// DSCCAPS::dwFormats: 11.025 (1), 22.05 (2), 44.1 (4), 48 and 96 kHz; mono or stereo; 8 or 16 bits.
inline constexpr DWORD WAVE_FORMAT_1M08 = 0x1;
// The bit number is 4 * rate index, plus 2 for 16 bits, plus 1 for stereo. For 44.1 kHz (index 2),
// 16-bit stereo, that is 8 + 2 + 1 = 11, or 0x800.
inline constexpr DWORD WAVE_FORMAT_1S08 = 0x2;
inline constexpr DWORD WAVE_FORMAT_1M16 = 0x4;
inline constexpr DWORD WAVE_FORMAT_1S16 = 0x8;
inline constexpr DWORD WAVE_FORMAT_2M08 = 0x10;
inline constexpr DWORD WAVE_FORMAT_2S08 = 0x20;
inline constexpr DWORD WAVE_FORMAT_2M16 = 0x40;
inline constexpr DWORD WAVE_FORMAT_2S16 = 0x80;
inline constexpr DWORD WAVE_FORMAT_4M08 = 0x100;
inline constexpr DWORD WAVE_FORMAT_4S08 = 0x200;
inline constexpr DWORD WAVE_FORMAT_4M16 = 0x400;
inline constexpr DWORD WAVE_FORMAT_4S16 = 0x800;
inline constexpr DWORD WAVE_FORMAT_48M08 = 0x1000;
inline constexpr DWORD WAVE_FORMAT_48S08 = 0x2000;
inline constexpr DWORD WAVE_FORMAT_48M16 = 0x4000;
inline constexpr DWORD WAVE_FORMAT_48S16 = 0x8000;
inline constexpr DWORD WAVE_FORMAT_96M08 = 0x10000;
inline constexpr DWORD WAVE_FORMAT_96S08 = 0x20000;
inline constexpr DWORD WAVE_FORMAT_96M16 = 0x40000;
inline constexpr DWORD WAVE_FORMAT_96S16 = 0x80000;

// Cooperative levels are consecutive numbers, not bits, so they are compared and not combined.
inline constexpr DWORD DSSCL_NORMAL = 1;
inline constexpr DWORD DSSCL_PRIORITY = 2;
inline constexpr DWORD DSSCL_EXCLUSIVE = 3;
inline constexpr DWORD DSSCL_WRITEPRIMARY = 4;

// Also plain numbers, stored in the low byte of a speaker value.
inline constexpr DWORD DSSPEAKER_DIRECTOUT = 0;
inline constexpr DWORD DSSPEAKER_HEADPHONE = 1;
inline constexpr DWORD DSSPEAKER_MONO = 2;
inline constexpr DWORD DSSPEAKER_QUAD = 3;
inline constexpr DWORD DSSPEAKER_STEREO = 4;
inline constexpr DWORD DSSPEAKER_SURROUND = 5;
inline constexpr DWORD DSSPEAKER_5POINT1 = 6;
inline constexpr DWORD DSSPEAKER_7POINT1 = 7;
// A speaker value holds the configuration in its low byte and a stereo geometry (degrees) in its
// third.
constexpr DWORD DSSPEAKER_CONFIG(DWORD value) {
    // Without the mask, a stereo value that also carries a geometry would not compare equal to
    // DSSPEAKER_STEREO.
    return value & 0xFF;
}
constexpr DWORD DSSPEAKER_GEOMETRY(DWORD value) {
    // For 0x00140004 this gives 0x14, or 20 degrees, while DSSPEAKER_CONFIG gives 4, stereo. The
    // mask drops the top byte after the shift.
    return (value >> 16) & 0xFF;
}

// Volumes are hundredths of a decibel of attenuation, so -10000 is 100 dB down and 0 is the
// unchanged level; amplification is not available.
inline constexpr LONG DSBVOLUME_MIN = -10000;
inline constexpr LONG DSBVOLUME_MAX = 0;
inline constexpr LONG DSBPAN_LEFT = -10000;
inline constexpr LONG DSBPAN_RIGHT = 10000;
// Zero asks for the rate in the buffer's format. It lies below DSBFREQUENCY_MIN, so it has to be
// handled before a range check.
inline constexpr DWORD DSBFREQUENCY_ORIGINAL = 0;
inline constexpr DWORD DSBFREQUENCY_MIN = 100;
inline constexpr DWORD DSBFREQUENCY_MAX = 200000;
inline constexpr DWORD DSBSIZE_MIN = 4;
inline constexpr DWORD DSBSIZE_MAX = 0x0FFFFFFF;

inline constexpr DWORD DS3D_IMMEDIATE = 0;
inline constexpr DWORD DS3D_DEFERRED = 1;
inline constexpr DWORD DS3DMODE_NORMAL = 0;
inline constexpr DWORD DS3DMODE_HEADRELATIVE = 1;
inline constexpr DWORD DS3DMODE_DISABLE = 2;

// The smallest normal and the largest finite float, which keeps zero, negative and infinite
// distance factors out of the range.
inline constexpr D3DVALUE DS3D_MINDISTANCEFACTOR = 1.17549435e-38f;
inline constexpr D3DVALUE DS3D_MAXDISTANCEFACTOR = 3.40282347e+38f;
inline constexpr D3DVALUE DS3D_DEFAULTDISTANCEFACTOR = 1.0f;
inline constexpr D3DVALUE DS3D_MINROLLOFFFACTOR = 0.0f;
inline constexpr D3DVALUE DS3D_MAXROLLOFFFACTOR = 10.0f;
inline constexpr D3DVALUE DS3D_DEFAULTROLLOFFFACTOR = 1.0f;
inline constexpr D3DVALUE DS3D_MINDOPPLERFACTOR = 0.0f;
inline constexpr D3DVALUE DS3D_MAXDOPPLERFACTOR = 10.0f;
inline constexpr D3DVALUE DS3D_DEFAULTDOPPLERFACTOR = 1.0f;
inline constexpr D3DVALUE DS3D_DEFAULTMINDISTANCE = 1.0f;
// So large that, by default, distance attenuation in practice never reaches its limit.
inline constexpr D3DVALUE DS3D_DEFAULTMAXDISTANCE = 1000000000.0f;
inline constexpr DWORD DS3D_MINCONEANGLE = 0;
inline constexpr DWORD DS3D_MAXCONEANGLE = 360;
// With both cone angles at a full circle, every direction is inside the cone, and orientation has
// no effect on volume.
inline constexpr DWORD DS3D_DEFAULTCONEANGLE = 360;
inline constexpr LONG DS3D_DEFAULTCONEOUTSIDEVOLUME = 0;

#endif  // !_WIN32
