// The output on the system's DirectSound (Windows), with its cooperative level set on a hidden
// window of the host's own and a primary buffer with 3D control. The sinks, renderers and virtual
// time of the software DirectSound do not exist here; asking for them fails with a clear error.
#include <cstdio>
#include <memory>
#include <string>
#include <type_traits>

#include "host/output_backend.h"

namespace zau {

namespace {

constexpr const char* kOnWindows =
    " exists only on Linux; on Windows the output is the system's DirectSound "
    "(ZAU_RENDER_SYSTEM with ZAU_SINK_DEVICE)";

std::string hresult_text(const char* call, HRESULT result) {
    char text[96];
    std::snprintf(text, sizeof text, "%s failed (0x%08lX)", call,
                  static_cast<unsigned long>(static_cast<uint32_t>(result)));
    return text;
}

class SystemOutput final : public OutputBackend {
public:
    bool check(const ZauDigitalConfig& config, std::string* why) override;
    bool open(const ZauDigitalConfig& config, std::string* error) override;
    void close() override {
        drop_device();
        window_.reset();
    }

    bool acquire(std::string* error) override;
    void drop_device() override {
        listener_.reset();
        primary_.reset();
        ds_.reset();
    }
    bool has_device() const override { return ds_ != nullptr; }
    // References to the device, the primary buffer and its listener beyond the host's own; the
    // system's DirectSound shows nothing else.
    int held_by_others() const override;
    std::string held_text(int held) const override {
        return std::to_string(held) + " reference(s) to the output's DirectSound objects";
    }

    IDirectSound* direct_sound() const override { return ds_.get(); }
    IDirectSoundBuffer* primary_buffer() const override { return primary_.get(); }

    // The system's DirectSound reports no failure or warning of its own to the host (a lost
    // device reaches the module as DSERR_BUFFERLOST).
    std::string failure() const override { return ""; }
    std::string warnings() const override { return ""; }
    // The primary buffer plays at the rate asked.
    uint32_t rate() const override { return rate_; }
    // The host queues nothing of its own ahead of the system's DirectSound: nothing to play out.
    void finish() override {}
    // The system's device keeps its own time.
    bool follow_clock(uint64_t /*now_us*/) override { return false; }

    dsound::Device* software_device() const override { return nullptr; }
    uint32_t memory_output(const float** samples, int32_t* channels) const override {
        if (samples != nullptr) *samples = nullptr;
        if (channels != nullptr) *channels = 0;
        return 0;
    }

private:
    struct Release {
        void operator()(IUnknown* object) const { object->Release(); }
    };
    struct WindowDestroyer {
        // Fails harmlessly on another thread than the one that made it; the window goes with
        // that thread then.
        void operator()(HWND window) const { ::DestroyWindow(window); }
    };
    using Window = std::unique_ptr<std::remove_pointer_t<HWND>, WindowDestroyer>;

    uint32_t rate_ = 44100;
    uint32_t speaker_config_ = DSSPEAKER_STEREO;
    Window window_;
    std::unique_ptr<IDirectSound, Release> ds_;
    std::unique_ptr<IDirectSoundBuffer, Release> primary_;  // released before ds_
    // Held only to see whether anyone else holds it: the listener object an active provider
    // takes from the primary buffer. Released first.
    std::unique_ptr<IDirectSound3DListener, Release> listener_;
};

bool SystemOutput::check(const ZauDigitalConfig& config, std::string* why) {
    auto fail = [&](std::string text) {
        *why = std::move(text);
        return false;
    };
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
    if (config.resampler != nullptr) {
        return fail(std::string("the resampler setting") + kOnWindows);
    }
    if (config.device != nullptr) {
        return fail(std::string("choosing the playback device by name") + kOnWindows);
    }
    if (config.hrtf != nullptr) {
        return fail(std::string("the HRTF setting") + kOnWindows);
    }
    if (config.hw3d_buffers != zau_digital_config_defaults().hw3d_buffers) {
        return fail("the hardware 3D buffer count is the system's on Windows; it cannot be set");
    }
    return true;
}

bool SystemOutput::open(const ZauDigitalConfig& config, std::string* error) {
    rate_ = config.rate;
    speaker_config_ = config.speaker_config;
    // A message-only window: never shown, needs no display, and is all SetCooperativeLevel asks.
    window_.reset(CreateWindowExW(0, L"STATIC", L"zau32", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr));
    if (!window_) {
        *error = "zau_open_digital: cannot create the window for DirectSound (Windows error " +
                 std::to_string(GetLastError()) + ")";
        return false;
    }
    return true;
}

bool SystemOutput::acquire(std::string* error) {
    drop_device();
    auto fail = [&](const std::string& why) {
        drop_device();
        *error = "cannot open the system's DirectSound: " + why;
        return false;
    };
    IDirectSound* ds = nullptr;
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
    if ((speakers & mask) != speaker_config_) {
        if (HRESULT r = ds_->SetSpeakerConfig(speaker_config_); FAILED(r)) {
            return fail(hresult_text("SetSpeakerConfig", r));
        }
        if (SUCCEEDED(ds_->GetSpeakerConfig(&speakers)) && (speakers & mask) != speaker_config_) {
            return fail("it keeps speaker configuration " + std::to_string(speakers & mask) +
                        " where " + std::to_string(speaker_config_) +
                        " was asked; on Windows the system's speaker settings decide");
        }
    }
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
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = rate_ * 4;
    if (HRESULT r = primary_->SetFormat(&format); FAILED(r)) {
        return fail(hresult_text("SetFormat (primary)", r));
    }
    void* listener = nullptr;
    if (SUCCEEDED(primary_->QueryInterface(IID_IDirectSound3DListener, &listener)) &&
        listener != nullptr) {
        listener_.reset(static_cast<IDirectSound3DListener*>(listener));
    }
    return true;
}

int SystemOutput::held_by_others() const {
    int held = 0;
    for (IUnknown* object :
         {static_cast<IUnknown*>(ds_.get()), static_cast<IUnknown*>(primary_.get()),
          static_cast<IUnknown*>(listener_.get())}) {
        if (object == nullptr) continue;
        object->AddRef();
        const ULONG references = object->Release();
        if (references > 1) held += static_cast<int>(references - 1);
    }
    return held;
}

}  // namespace

std::unique_ptr<OutputBackend> make_output_backend(Clock& /*clock*/) {
    return std::make_unique<SystemOutput>();
}

}  // namespace zau
