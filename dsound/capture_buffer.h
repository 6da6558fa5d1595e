// A capture buffer: the ring a CaptureSource is copied into, its cursors, locks and
// notifications (capture.h says how they behave).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "dsound/capture_core.h"
#include "dsound/lock_regions.h"
#include "dsound/notifier.h"
#include "dsound/wave_record.h"
#include "platform/dsound_api.h"

namespace dsound {

class CaptureBuffer final : public IDirectSoundCaptureBuffer8 {
public:
    // CreateCaptureBuffer's work, with `desc` not yet checked; the core's mutex is held.
    static HRESULT create(std::shared_ptr<CaptureCore> core, const DSCBUFFERDESC* desc,
                          bool version8, IDirectSoundCaptureBuffer** out);

    HRESULT ZAU_COM_CALL QueryInterface(REFIID riid, void** object) override;
    ULONG ZAU_COM_CALL AddRef() override;
    ULONG ZAU_COM_CALL Release() override;

    HRESULT ZAU_COM_CALL GetCaps(DSCBCAPS* caps) override;
    HRESULT ZAU_COM_CALL GetCurrentPosition(DWORD* capture, DWORD* read) override;
    HRESULT ZAU_COM_CALL GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) override;
    HRESULT ZAU_COM_CALL GetStatus(DWORD* status) override;
    HRESULT ZAU_COM_CALL Initialize(IDirectSoundCapture* capture,
                                    const DSCBUFFERDESC* desc) override;
    HRESULT ZAU_COM_CALL Lock(DWORD offset, DWORD bytes, void** region1, DWORD* bytes1,
                              void** region2, DWORD* bytes2, DWORD flags) override;
    HRESULT ZAU_COM_CALL Start(DWORD flags) override;
    HRESULT ZAU_COM_CALL Stop() override;
    HRESULT ZAU_COM_CALL Unlock(void* region1, DWORD bytes1, void* region2, DWORD bytes2) override;
    HRESULT ZAU_COM_CALL GetObjectInPath(REFGUID object, DWORD index, REFGUID interface,
                                         void** out) override;
    HRESULT ZAU_COM_CALL GetFXStatus(DWORD count, DWORD* results) override;

    // Copies what the source captured into the ring, in whole periods unless `all`; the core's
    // mutex is held.
    void take_in(bool all = false);

private:
    class Notify final : public IDirectSoundNotify {
    public:
        explicit Notify(CaptureBuffer& owner) : owner_(owner) {}
        HRESULT ZAU_COM_CALL QueryInterface(REFIID riid, void** object) override;
        ULONG ZAU_COM_CALL AddRef() override;
        ULONG ZAU_COM_CALL Release() override;
        HRESULT ZAU_COM_CALL SetNotificationPositions(DWORD count,
                                                      const DSBPOSITIONNOTIFY* positions) override;

    private:
        CaptureBuffer& owner_;
    };

    CaptureBuffer(std::shared_ptr<CaptureCore> core, DWORD flags, const WaveRecord& record,
                  uint32_t bytes, std::unique_ptr<CaptureSource> source);
    ~CaptureBuffer();
    ULONG add_one(std::atomic<ULONG>& count);
    ULONG release_one(std::atomic<ULONG>& count);
    void end_capture();  // the source stopped, stop notifications signalled

    std::shared_ptr<CaptureCore> core_;
    const DWORD flags_;
    const WaveRecord record_;
    const Format format_;
    std::vector<uint8_t> ring_;
    std::unique_ptr<CaptureSource> source_;
    Notify notify_{*this};
    Notifier notifier_;
    // Each interface is counted apart; the buffer goes when their sum reaches 0.
    std::atomic<ULONG> buffer_refs_{1};
    std::atomic<ULONG> notify_refs_{0};
    std::atomic<ULONG> all_refs_{1};
    // Under the core's mutex.
    uint32_t read_ = 0;  // bytes
    bool capturing_ = false;
    bool looping_ = false;
    std::vector<LockedRegion> locks_;
};

}  // namespace dsound
