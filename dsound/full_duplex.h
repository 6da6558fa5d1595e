// IDirectSoundFullDuplex: a render device and a capture device made together, each with one
// buffer. The object holds both devices; QueryInterface gives either (IDirectSound8,
// IDirectSoundCapture8), and the buffers live by their own references.
#pragma once

#include <functional>

#include "dsound/capture.h"
#include "platform/dsound_api.h"

namespace dsound {

// Opens the render device a client names (null: the default) as DirectSoundCreate8 does, holding
// one reference, or answers why there is none.
using RenderMaker = std::function<HRESULT(const GUID* device, IDirectSound8** out)>;

// A new object with one reference (null when out of memory) that answers DSERR_UNINITIALIZED
// until Initialize has made both devices and buffers, the capture half first (so without a
// capture device the answer is DSERR_NODRIVER); a failed Initialize leaves nothing made.
IDirectSoundFullDuplex* make_uninitialized_full_duplex(RenderMaker render, CaptureMaker capture);

// DirectSoundFullDuplexCreate, with its arguments checked: an outer object is
// DSERR_NOAGGREGATION, a missing out pointer DSERR_INVALIDPARAM.
HRESULT create_full_duplex(const GUID* capture_device, const GUID* render_device,
                           const DSCBUFFERDESC* capture_desc, const DSBUFFERDESC* render_desc,
                           HWND window, DWORD level, IDirectSoundFullDuplex** duplex,
                           IDirectSoundCaptureBuffer8** capture_buffer,
                           IDirectSoundBuffer8** render_buffer, IUnknown* outer, RenderMaker render,
                           CaptureMaker capture);

}  // namespace dsound
