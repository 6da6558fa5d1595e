// The Linux side of dsound.dll: devices on the real-time OpenAL renderer, handed to their client,
// and the queue of events the Windows side's notifier thread signals.
#include "dsound/winelib/dll_bridge.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <new>
#include <string>

#include "dsound/device.h"
#include "dsound/openal/openal_renderer.h"
#include "dsound/winelib/dll_settings.h"

namespace {

constexpr HRESULT kClassNotAvailable = static_cast<HRESULT>(0x80040111);

// Events to signal, in order. Taken after any device lock (a device signals with its lock held).
struct EventQueue {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<void*> events;
};

// Made once and never destroyed: the notifier thread waits on it until the process ends, past
// the point where static objects are torn down.
EventQueue& event_queue() {
    static EventQueue* queue = new EventQueue;
    return *queue;
}

// Called by a device from whatever thread moved a cursor, the renderer's own among them: the
// handle waits for the notifier thread, which may call SetEvent.
class QueuedEventSignal final : public dsound::EventSignal {
public:
    void signal(HANDLE event) override {
        EventQueue& queue = event_queue();
        {
            std::lock_guard lock(queue.mutex);
            queue.events.push_back(event);
        }
        queue.ready.notify_one();
    }
};

}  // namespace

extern "C" int32_t zau_dll_create_device(int32_t version8, const char* settings_text,
                                         void** object) {
    *object = nullptr;
    try {
        std::string error;
        const auto settings =
            dsound::parse_dll_settings(settings_text ? settings_text : "", &error);
        if (!settings) {
            std::fprintf(stderr, "dsound.dll: ZAU_DSOUND_FAULTS: %s\n", error.c_str());
            return DSERR_INVALIDPARAM;
        }
        dsound::OpenALConfig openal;
        openal.real_time = true;
        dsound::DeviceConfig config;
        config.renderer = dsound::make_openal_renderer(openal, &error);
        if (!config.renderer) {
            std::fprintf(stderr, "dsound.dll: %s\n", error.c_str());
            return DSERR_NODRIVER;
        }
        config.virtual_time = false;
        config.hw3d_buffers = settings->hw3d_buffers;
        config.version8 = version8 != 0;
        config.events = std::make_shared<QueuedEventSignal>();
        auto device = dsound::Device::create(std::move(config));
        dsound::apply_dll_settings(*settings, *device);
        *object = dsound::hand_to_client(std::move(device));
        return DS_OK;
    } catch (const std::bad_alloc&) {
        return DSERR_OUTOFMEMORY;
    }
}

extern "C" int32_t zau_dll_class_object(const void* clsid, const void* iid, void** object) {
    (void)clsid;
    (void)iid;
    *object = nullptr;
    return kClassNotAvailable;
}

extern "C" int32_t zau_dll_in_use(void) {
    return 0;
}

extern "C" void* zau_dll_next_event(void) {
    EventQueue& queue = event_queue();
    std::unique_lock lock(queue.mutex);
    queue.ready.wait(lock, [&] { return !queue.events.empty(); });
    void* event = queue.events.front();
    queue.events.pop_front();
    return event;
}
