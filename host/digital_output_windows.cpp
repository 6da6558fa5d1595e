/*
 * Opens the system's DirectSound on a message-only window and keeps three COM objects: the device,
 * its primary buffer and the buffer's 3D listener. open() validates the request, makes the window
 * and calls acquire_locked(); release() and reacquire() then drop and rebuild the device alone,
 * while close() takes the window too. The public methods here lock mutex_ first, and the helpers
 * ending in _locked expect it held. Being open and having a device are separate states: open_ can
 * be true while ds_ is null, after a release or when the preference turns DirectSound off.
 */
#include <cstdio>
#include <string>

#include "host/digital_output_windows.h"
#include "host/trace.h"
#include "platform/zau_types.h"

namespace zau {

namespace {

constexpr const char* kOpen = "zau_open_digital: ";
// Begins with a space because it follows the name of the refused thing, as in "zau_open_digital:
// the null sink exists only on Linux; ...".
constexpr const char* kOnWindows =
    " exists only on Linux; on Windows the output is the system's DirectSound "
    "(ZAU_RENDER_SYSTEM with ZAU_SINK_DEVICE)";

// The casts make the signed HRESULT print as exactly eight hex digits: E_FAIL from SetFormat reads
// "SetFormat failed (0x80004005)". A text longer than the buffer is cut short by snprintf, still
// terminated.
std::string hresult_text(const char* call, HRESULT result) {
    char text[96];
    std::snprintf(text, sizeof text, "%s failed (0x%08lX)", call,
                  static_cast<unsigned long>(static_cast<uint32_t>(result)));
    return text;
}

}  // namespace

void DigitalOutput::WindowDestroyer::operator()(HWND window) const {
    // Fails harmlessly on another thread than the one that made it; the window goes with that
    // thread then.
    ::DestroyWindow(window);
}

DigitalOutput::DigitalOutput(Preferences& preferences, Clock& /*clock*/, ErrorText& errors)
    : preferences_(preferences), errors_(errors) {}

// Stops at the first setting it refuses, so the error text names one problem at a time. It changes
// nothing but the error text, which lets open() call it before storing any of the request.
bool DigitalOutput::check(const ZauDigitalConfig& config) {
    auto fail = [&](const std::string& why) {
        errors_.set(kOpen + why);
        return false;
    };
    if (config.rate < DSBFREQUENCY_MIN || config.rate > DSBFREQUENCY_MAX) {
        return fail("rate " + std::to_string(config.rate) + " is outside 100..200000 Hz");
    }
    // Only the low byte names the speaker layout; a geometry above it is let through. 0x00140004
    // is stereo (4) with geometry 0x14, so the value compared is 4.
    if ((config.speaker_config & 0xFF) > DSSPEAKER_7POINT1) {
        return fail("unknown speaker configuration " + std::to_string(config.speaker_config));
    }
    switch (config.renderer) {
        case ZAU_RENDER_SYSTEM:
            break;
        case ZAU_RENDER_NULL:
            return fail(std::string("the null renderer") + kOnWindows);
        case ZAU_RENDER_OPENAL:
            return fail(std::string("the OpenAL renderer") + kOnWindows);
        default:
            return fail("unknown renderer " + std::to_string(config.renderer));
    }
    switch (config.sink) {
        case ZAU_SINK_DEVICE:
            break;
        case ZAU_SINK_NULL:
            return fail(std::string("the null sink") + kOnWindows);
        case ZAU_SINK_WAV:
            return fail(std::string("the WAV sink") + kOnWindows);
        case ZAU_SINK_MEMORY:
            return fail(std::string("the memory sink") + kOnWindows);
        case ZAU_SINK_FRAMES:
            return fail(std::string("the frames sink") + kOnWindows);
        default:
            return fail("unknown sink " + std::to_string(config.sink));
    }
    // For this and the next two pointers, null means the client left the setting alone; any other
    // value is refused rather than silently ignored.
    if (config.resampler != nullptr) {
        return fail(std::string("the resampler setting") + kOnWindows);
    }
    if (config.device != nullptr) {
        return fail(std::string("choosing the playback device by name") + kOnWindows);
    }
    if (config.hrtf != nullptr) {
        return fail(std::string("the HRTF setting") + kOnWindows);
    }
    // Compared with a default-constructed config, so the default in the struct can change without
    // this test changing.
    if (config.hw3d_buffers != ZauDigitalConfig{}.hw3d_buffers) {
        return fail("the hardware 3D buffer count is the system's on Windows; it cannot be set");
    }
    return true;
}

// The window must exist before acquire_locked(), which passes it to SetCooperativeLevel. open_ is
// set last, so a failure at any step leaves the output closed and the window destroyed, and open()
// can be tried again. With DirectSound turned off by preference this still succeeds, without a
// device.
bool DigitalOutput::open(const ZauDigitalConfig& config) {
    std::lock_guard guard(mutex_);
    if (open_) {
        errors_.set(std::string(kOpen) + "the output is already open");
        return false;
    }
    if (!check(config)) return false;
    rate_ = config.rate;
    speaker_config_ = config.speaker_config;
    // A message-only window: never shown, needs no display, and is all SetCooperativeLevel asks.
    window_.reset(CreateWindowExW(0, L"STATIC", L"zau32", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr));
    if (!window_) {
        errors_.set(std::string(kOpen) +
                    "cannot create the window for DirectSound (Windows error " +
                    std::to_string(GetLastError()) + ")");
        return false;
    }
    if (!acquire_locked()) {
        window_.reset();
        return false;
    }
    open_ = true;
    trace("digital output open: %u Hz, speakers %u, system DirectSound", rate_, speaker_config_);
    return true;
}

bool DigitalOutput::wants_directsound() const {
    // A preference without a value counts as 0, which means DirectSound.
    return preferences_.get(kPrefUseWaveOut).value_or(0) == 0;
}

// Releases in the reverse order of acquisition: the listener and the primary buffer both come from
// the device. Calling it with nothing held does nothing, so failure paths can use it at any stage.
void DigitalOutput::drop_device_locked() {
    listener_.reset();
    primary_.reset();
    ds_.reset();
}

// Either ends with a complete device or with none: it starts by dropping the old one, and each
// failure drops what was built so far. True does not prove that a device exists, because it is
// also the answer when the preference keeps the output off DirectSound; ds_ tells the two apart.
bool DigitalOutput::acquire_locked() {
    drop_device_locked();
    if (!wants_directsound()) {
        trace("digital output not on DirectSound (preference %u set)", kPrefUseWaveOut);
        return true;
    }
    auto fail = [&](const std::string& why) {
        drop_device_locked();
        errors_.set("cannot open the system's DirectSound: " + why);
        return false;
    };
    IDirectSound* ds = nullptr;
    // The null device identifier selects the system's default playback device.
    if (HRESULT r = DirectSoundCreate(nullptr, &ds, nullptr); FAILED(r) || ds == nullptr) {
        return fail(hresult_text("DirectSoundCreate", r));
    }
    ds_.reset(ds);
    // Priority: the primary buffer's format is ours to set.
    if (HRESULT r = ds_->SetCooperativeLevel(window_.get(), DSSCL_PRIORITY); FAILED(r)) {
        return fail(hresult_text("SetCooperativeLevel", r));
    }
    // The system's speaker settings may win over ours (Wine and newer Windows keep their own
    // and still answer DS_OK): what the device then reports is what is said. A request without
    // a stereo geometry (the high byte) leaves the system's geometry alone.
    const DWORD mask = speaker_config_ > 0xFF ? 0xFFFFFFFF : 0xFF;
    DWORD speakers = 0;
    if (HRESULT r = ds_->GetSpeakerConfig(&speakers); FAILED(r)) {
        return fail(hresult_text("GetSpeakerConfig", r));
    }
    // Sets the configuration only when it differs in the bits compared. Asked for 4 while the
    // system reports 0x00140004, the mask 0xFF leaves 4 and nothing is set; asked for 0x000A0004,
    // all bits count and the two differ.
    if ((speakers & mask) != speaker_config_) {
        if (HRESULT r = ds_->SetSpeakerConfig(speaker_config_); FAILED(r)) {
            return fail(hresult_text("SetSpeakerConfig", r));
        }
        // Reads the value back because success from SetSpeakerConfig does not prove that it took
        // effect. If this second read itself fails, the setting is accepted as it stands.
        if (SUCCEEDED(ds_->GetSpeakerConfig(&speakers)) && (speakers & mask) != speaker_config_) {
            return fail("it keeps speaker configuration " + std::to_string(speakers & mask) +
                        " where " + std::to_string(speaker_config_) +
                        " was asked; on Windows the system's speaker settings decide");
        }
    }
    // DirectSound wants a primary buffer described with no size and no format, so both stay zero
    // here and the format follows through SetFormat. The 3D control flag is what makes the
    // listener interface available below.
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D;
    IDirectSoundBuffer* primary = nullptr;
    if (HRESULT r = ds_->CreateSoundBuffer(&desc, &primary, nullptr);
        FAILED(r) || primary == nullptr) {
        return fail(hresult_text("CreateSoundBuffer (primary)", r));
    }
    primary_.reset(primary);
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = rate_;
    format.wBitsPerSample = 16;
    // Two channels of 16 bits make 2 * 2 = 4 bytes a frame, so 44100 Hz gives 176400 bytes per
    // second. These fields must agree with each other, so change them together.
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = rate_ * 4;
    if (HRESULT r = primary_->SetFormat(&format); FAILED(r)) {
        return fail(hresult_text("SetFormat (primary)", r));
    }
    void* listener = nullptr;
    // A missing listener is not an error: listener_ stays null and the count of held references
    // passes over it.
    if (SUCCEEDED(primary_->QueryInterface(IID_IDirectSound3DListener, &listener)) &&
        listener != nullptr) {
        listener_.reset(static_cast<IDirectSound3DListener*>(listener));
    }
    trace("system DirectSound open");
    return true;
}

int DigitalOutput::held_by_others_locked() const {
    int held = 0;
    for (IUnknown* object :
         {static_cast<IUnknown*>(ds_.get()), static_cast<IUnknown*>(primary_.get()),
          static_cast<IUnknown*>(listener_.get())}) {
        if (object == nullptr) continue;
        // COM has no call that just reads the count, so AddRef and Release are paired for the
        // number Release returns. If one provider holds the listener beside the host, the count
        // goes 2, 3, 2, and 2 - 1 = 1 is added to held.
        object->AddRef();
        const ULONG references = object->Release();
        if (references > 1) held += static_cast<int>(references - 1);
    }
    return held;
}

// True means refused, with the error text set; callers must then return without dropping anything.
bool DigitalOutput::refuse_while_held_locked(const char* operation) {
    const int held = held_by_others_locked();
    if (held == 0) return false;
    errors_.set(std::string(operation) + ": " + std::to_string(held) +
                " reference(s) to the output's DirectSound objects are still held; deactivate the "
                "providers first");
    return true;
}

// Closing an output that is not open succeeds and changes nothing. The window goes after the
// device, whose cooperative level was set on it.
bool DigitalOutput::close(bool even_if_held) {
    std::lock_guard guard(mutex_);
    if (!even_if_held && refuse_while_held_locked("zau_close_digital")) return false;
    drop_device_locked();
    window_.reset();
    open_ = false;
    return true;
}

// Leaves open_ true, which is what lets reacquire() work afterwards. A second release finds no
// objects, so it counts no references and succeeds again.
bool DigitalOutput::release() {
    std::lock_guard guard(mutex_);
    if (!open_) {
        errors_.set("VOK_digital_handle_release: the digital output is not open");
        return false;
    }
    if (refuse_while_held_locked("VOK_digital_handle_release")) return false;
    drop_device_locked();
    trace("digital output released");
    return true;
}

bool DigitalOutput::reacquire() {
    std::lock_guard guard(mutex_);
    if (!open_) {
        errors_.set("VOK_digital_handle_reacquire: the digital output is not open");
        return false;
    }
    // Both sides equal means the device is already as the preference asks: present and wanted, or
    // absent and unwanted. After a failed attempt ds_ is null while DirectSound is still wanted,
    // so the next call tries again.
    if ((ds_ != nullptr) == wants_directsound()) return true;
    trace("digital output reacquired");
    return acquire_locked();
}

// Either argument may be null when the caller wants just the other. A caller that keeps a pointer
// without its own AddRef is not seen by held_by_others_locked(), so a release would not be refused
// on its account.
void DigitalOutput::direct_sound_info(IDirectSound** ds, IDirectSoundBuffer** primary) const {
    std::lock_guard guard(mutex_);
    if (ds != nullptr) *ds = ds_.get();
    if (primary != nullptr) *primary = primary_.get();
}

}  // namespace zau
