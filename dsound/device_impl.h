// The device behind dsound::Device: the IDirectSound object, the primary buffer, every secondary
// buffer made on it, the renderer, the faults and the audit. One recursive mutex guards all of it;
// every COM method and advance() hold it, and a real-time renderer takes it from its thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "dsound/call_log.h"
#include "dsound/device.h"
#include "dsound/eax/eax_properties.h"
#include "dsound/primary_buffer.h"
#include "dsound/sound_buffer.h"
#include "dsound/stall.h"

namespace dsound {

class DeviceImpl;

// The device's IUnknown: a pointer and a reference count of its own, apart from IDirectSound's
// (as on Windows); it leads to the IDirectSound interfaces and keeps the device as they do.
class DeviceUnknown final : public IUnknown {
public:
    explicit DeviceUnknown(DeviceImpl& device) : device_(device) {}

    HRESULT ZAU_COM_CALL QueryInterface(REFIID riid, void** object) override;
    ULONG ZAU_COM_CALL AddRef() override;
    ULONG ZAU_COM_CALL Release() override;

private:
    friend class DeviceImpl;
    DeviceImpl& device_;
    ULONG refs_ = 0;
};

class DeviceImpl final : public Device, public IDirectSound8 {
public:
    explicit DeviceImpl(DeviceConfig config);
    ~DeviceImpl() override;

    // IDirectSound.
    HRESULT ZAU_COM_CALL QueryInterface(REFIID riid, void** object) override;
    ULONG ZAU_COM_CALL AddRef() override;
    ULONG ZAU_COM_CALL Release() override;
    HRESULT ZAU_COM_CALL CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** buffer,
                                           IUnknown* outer) override;
    HRESULT ZAU_COM_CALL GetCaps(DSCAPS* caps) override;
    HRESULT ZAU_COM_CALL DuplicateSoundBuffer(IDirectSoundBuffer* original,
                                              IDirectSoundBuffer** duplicate) override;
    HRESULT ZAU_COM_CALL SetCooperativeLevel(HWND window, DWORD level) override;
    HRESULT ZAU_COM_CALL Compact() override;
    HRESULT ZAU_COM_CALL GetSpeakerConfig(DWORD* config) override;
    HRESULT ZAU_COM_CALL SetSpeakerConfig(DWORD config) override;
    HRESULT ZAU_COM_CALL Initialize(const GUID* device) override;
    HRESULT ZAU_COM_CALL VerifyCertification(DWORD* certified) override;

    // Device.
    IDirectSound* direct_sound() override { return this; }
    IDirectSound8* direct_sound8() override { return this; }
    IDirectSoundBuffer* primary_buffer() override { return primary_->buffer_interface(); }
    void advance_us(uint64_t us) override;
    bool paces_itself() const override;
    std::string output_failure() const override;
    std::vector<std::string> output_warnings() const override;
    uint32_t output_rate() const override;
    void finish_output() override;
    void fail_create_buffer(uint32_t nth) override;
    void fail_query_3d_buffer(uint32_t nth) override;
    void fail_get_caps(bool fail) override;
    void refuse_listener(bool refuse) override;
    void set_hw3d_counts(DWORD max_all, DWORD free_all) override;
    void lose_buffer(IDirectSoundBuffer* buffer) override;
    void lose_all_buffers() override;
    void inject_result(const void* object, const std::string& method, uint32_t count,
                       HRESULT result) override;
    void stall(uint32_t ms) override;
    std::vector<LiveObject> live_objects() const override;
    std::vector<std::string> misuses() const override;
    size_t held_buffers() const override;
    std::vector<Call> calls() const override;
    void record_calls(bool on) override;
    void clear_calls() override;

    // For the objects, with the lock held.
    std::recursive_mutex& mutex() { return mutex_; }
    CallLog& log() { return log_; }
    Renderer& renderer() { return *renderer_; }
    EventSignal& event_signal() { return *events_; }
    bool version8() const { return version8_; }
    const StallState& stall_state() const { return stall_; }
    DWORD cooperative_level() const { return level_; }
    // Device time: what advance() gave in virtual time, the steady clock's in real time.
    uint64_t elapsed_ms() const;
    bool injecting() const { return !injections_.empty(); }
    std::optional<HRESULT> take_injection(const void* object, const char* method);
    void note_misuse(std::string text);
    // The nth-next fault of 3D-buffer queries: true when this query is the one to fail.
    bool take_query_3d_fault();
    bool listener_refused() const { return refuse_listener_; }
    // Applies the deferred 3D and EAX settings of the listener and of every 3D buffer together.
    void commit_deferred();
    EaxListenerState& eax_listener() { return eax_listener_; }
    // Hands the listener's pending EAX values to the renderer.
    void commit_eax_listener();
    // The first EAX setting: from now on the renderer has an environment.
    void activate_eax();
    void buffer_destroyed(SoundBuffer& buffer);
    // Its client released the device: every call but AddRef and Release fails from then on.
    bool disconnected() const { return disconnected_; }

private:
    friend class CallScope;
    friend class DeviceUnknown;
    friend IDirectSound* hand_to_client(std::unique_ptr<Device> device);

    struct Injection {
        const void* object;
        std::string method;
        uint32_t count;
        HRESULT result;
    };

    mutable std::recursive_mutex mutex_;
    CallLog log_;
    StallState stall_;
    std::shared_ptr<EventSignal> events_;
    std::unique_ptr<Renderer> renderer_;
    std::unique_ptr<PrimaryBuffer> primary_;
    std::vector<std::unique_ptr<SoundBuffer>> live_;  // not yet released, in creation order
    // Released buffers, oldest first: a call through a pointer a client has just released finds
    // an object that says so instead of freed memory. Trimmed to kReleasedBuffersKept when no
    // call is running (forget_released), so a buffer never goes under a call of its own.
    std::deque<std::unique_ptr<SoundBuffer>> released_;
    // More are released than are kept: the end of the outermost call trims them (a flag, so that
    // every other call's end reads one bool, not the deque's size).
    bool trim_due_ = false;
    std::vector<Injection> injections_;
    std::vector<std::string> misuses_;
    EaxListenerState eax_listener_;
    bool eax_active_ = false;
    ULONG refs_ = 1;
    DeviceUnknown unknown_{*this};
    bool version8_;
    DWORD level_ = 0;
    DWORD speaker_config_;
    DWORD hw_max_;
    DWORD hw_elsewhere_ = 0;  // hardware voices taken by someone else (set_hw3d_counts)
    uint32_t fail_create_nth_ = 0;
    uint32_t fail_query_3d_nth_ = 0;
    bool fail_caps_ = false;
    bool refuse_listener_ = false;
    bool client_owned_ = false;
    // The client's last IDirectSound reference went while some of its buffers are left: the
    // renderer (the sound device) is to go at the end of that call, the objects with the last
    // of them.
    bool disconnect_due_ = false;
    bool disconnected_ = false;     // calls fail from here on
    bool disconnect_done_ = false;  // the renderer is gone: the objects may go too
    uint32_t call_depth_ = 0;  // COM calls of this device running, on the thread holding the lock
    uint64_t elapsed_us_ = 0;
    std::chrono::steady_clock::time_point created_ = std::chrono::steady_clock::now();

    DWORD hardware_in_use() const;
    DWORD hardware_free() const;
    // A live or kept released buffer; null for any other pointer (nothing is read through it).
    SoundBuffer* find_buffer(const IDirectSoundBuffer* buffer);
    // Frees the released buffers beyond the kept ones; with the lock held, no call running.
    void forget_released();
    SoundBuffer& adopt(std::unique_ptr<SoundBuffer> buffer);
    HRESULT create_buffer(const DSBUFFERDESC& desc, IDirectSoundBuffer** buffer);
    // QueryInterface of the device and of its IUnknown, the lock held.
    HRESULT query(REFIID riid, void** object);
    // The last of IDirectSound's and IUnknown's references went.
    void last_reference_gone();
    // No reference of a client is left: the primary buffer keeps only the device's own.
    bool unreferenced() const;
    // Closes the sound device and stops every buffer (once, by the call that set disconnected_);
    // takes the lock itself. The renderer goes
    // outside the lock, as its thread may be waiting for it; the device itself goes at the end if
    // the last object went meanwhile.
    void disconnect();
    // The client's device has nothing left and no disconnect is under way.
    bool may_go() const;
};

}  // namespace dsound
