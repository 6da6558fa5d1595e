// The Linux side of dsound.dll: devices on the real-time OpenAL renderer, on the playback device
// a program chose, handed to their client or made by the class factories, and the queue of events
// the Windows side's notifier thread signals.
#include "dsound/winelib/dll_bridge.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "dsound/class_factory.h"
#include "dsound/device.h"
#include "dsound/openal/device_list.h"
#include "dsound/openal/openal_renderer.h"
#include "dsound/winelib/dll_settings.h"
#include "dsound/winelib/dll_shared.h"
#include "dsound/winelib/gated_capture.h"
#include "dsound/winelib/openal_setup.h"
#include "dsound/winelib/playback_devices.h"
#include "dsound/winelib/tracked_renderer.h"

namespace {

// Events to signal, in order. Taken after any device lock (a device signals with its lock held).
struct EventQueue {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<void*> events;
};

// Made once and never destroyed, as is the lock count: the notifier thread waits on the queue
// until the process ends, past the point where static objects are torn down.
EventQueue& event_queue() {
    static EventQueue* queue = new EventQueue;
    return *queue;
}

std::atomic<long>& server_locks() {
    static auto* locks = new std::atomic<long>(0);
    return *locks;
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

std::atomic<ZauDllSettingsReader> settings_reader{nullptr};

// What the player set; a value the dll does not know is taken as auto (and reported, when
// `report`).
dsound::PlayerSettings player_settings(bool report) {
    dsound::PlayerSettings settings;
    const ZauDllSettingsReader reader = settings_reader.load();
    char hrtf[64] = "";
    char speakers[64] = "";
    if (reader != nullptr) reader(hrtf, speakers, sizeof hrtf);
    if (auto h = dsound::parse_hrtf_setting(hrtf)) {
        settings.hrtf = *h;
    } else if (report) {
        std::fprintf(stderr, "dsound.dll: HRTF \"%s\" is not on, off or auto: auto\n", hrtf);
    }
    if (auto s = dsound::parse_speaker_setting(speakers)) {
        settings.speakers = *s;
    } else if (report) {
        std::fprintf(stderr,
                     "dsound.dll: Speakers \"%s\" is not stereo, headphones, quad, 5.1, 7.1 or "
                     "auto: auto\n",
                     speakers);
    }
    // OpenAL Soft reads its configuration once, at the process's first OpenAL call.
    settings.speakers = dsound::prepare_openal_configuration(settings);
    return settings;
}

dsound::HrtfUse hrtf_use(dsound::HrtfSetting hrtf) {
    switch (hrtf) {
        case dsound::HrtfSetting::on:
            return dsound::HrtfUse::on;
        case dsound::HrtfSetting::off:
            return dsound::HrtfUse::off;
        default:
            return dsound::HrtfUse::automatic;
    }
}

// OpenAL Soft's device list is one buffer that the next enumeration replaces: one at a time.
std::vector<dsound::PlaybackDevice> playback_devices() {
    static std::mutex* mutex = new std::mutex;
    player_settings(false);
    std::lock_guard lock(*mutex);
    const dsound::OpenALInventory inventory = dsound::openal_inventory(false);
    return dsound::list_playback_devices(inventory.playback, inventory.default_playback);
}

std::optional<dsound::DllSettings> read_settings(const char* text) {
    std::string error;
    auto settings = dsound::parse_dll_settings(text ? text : "", &error);
    if (!settings) std::fprintf(stderr, "dsound.dll: ZAU_DSOUND_FAULTS: %s\n", error.c_str());
    return settings;
}

// The configuration of every device the dll opens.
HRESULT configure(const GUID* device, const dsound::DllSettings& settings,
                  dsound::DeviceConfig& config) {
    const dsound::PlayerSettings player = player_settings(true);
    const auto chosen = dsound::choose_playback_device(playback_devices(), device);
    if (!chosen) return DSERR_NODRIVER;
    dsound::OpenALConfig openal;
    openal.real_time = true;
    openal.device = chosen->name;
    openal.hrtf_use = hrtf_use(player.hrtf);
    openal.speaker_config = dsound::speaker_config_for(player);
    config.speaker_config = openal.speaker_config;
    std::string error;
    auto renderer = dsound::make_openal_renderer(openal, &error);
    if (!renderer) {
        std::fprintf(stderr, "dsound.dll: %s\n", error.c_str());
        return DSERR_NODRIVER;
    }
    // Left to OpenAL Soft, HRTF may be on by itself (headphones the sound system reports, an
    // alsoft.conf's hrtf): the device then has headphones.
    if (dsound::openal_hrtf_active(*renderer)) config.speaker_config = DSSPEAKER_HEADPHONE;
    config.renderer = dsound::track_renderer(std::move(renderer));
    config.virtual_time = false;
    config.hw3d_buffers = settings.hw3d_buffers;
    config.events = std::make_shared<QueuedEventSignal>();
    return DS_OK;
}

}  // namespace

extern "C" void zau_dll_set_settings_reader(ZauDllSettingsReader reader) {
    settings_reader.store(reader);
}

extern "C" int32_t zau_dll_playback_devices(ZauDllPlaybackDevice* devices, int32_t capacity) {
    try {
        const std::vector<dsound::PlaybackDevice> listed = playback_devices();
        for (size_t i = 0; i < listed.size() && i < static_cast<size_t>(std::max(capacity, 0));
             ++i) {
            static_assert(sizeof devices[i].guid == sizeof(GUID));
            std::memcpy(devices[i].guid, &listed[i].guid, sizeof(GUID));
            const size_t length = std::min(listed[i].name.size(), sizeof devices[i].name - 1);
            std::memcpy(devices[i].name, listed[i].name.data(), length);
            devices[i].name[length] = '\0';
        }
        return static_cast<int32_t>(listed.size());
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

namespace dsound {

void dll_prepare_openal() {
    player_settings(false);
}

std::shared_ptr<EventSignal> dll_event_signal() {
    return std::make_shared<QueuedEventSignal>();
}

std::atomic<long>& dll_server_locks() {
    return server_locks();
}

}  // namespace dsound

extern "C" int32_t zau_dll_playback_device(const void* device, void* id) {
    try {
        const auto chosen =
            dsound::choose_playback_device(playback_devices(), static_cast<const GUID*>(device));
        if (!chosen) return DSERR_NODRIVER;
        if (id != nullptr) std::memcpy(id, &chosen->guid, sizeof(GUID));
        return DS_OK;
    } catch (const std::bad_alloc&) {
        return DSERR_OUTOFMEMORY;
    }
}

extern "C" int32_t zau_dll_create_device(const void* device, int32_t version8, const char* faults,
                                         void** object) {
    *object = nullptr;
    try {
        const auto settings = read_settings(faults);
        if (!settings) return DSERR_INVALIDPARAM;
        dsound::DeviceConfig config;
        const HRESULT configured = configure(static_cast<const GUID*>(device), *settings, config);
        if (configured != DS_OK) return configured;
        config.version8 = version8 != 0;
        auto made = dsound::Device::create(std::move(config));
        dsound::apply_dll_settings(*settings, *made);
        *object = dsound::hand_to_client(std::move(made));
        return DS_OK;
    } catch (const std::bad_alloc&) {
        return DSERR_OUTOFMEMORY;
    }
}

extern "C" int32_t zau_dll_class_object(const void* clsid, const void* iid, const char* faults,
                                        void** object) {
    *object = nullptr;
    try {
        const auto settings = read_settings(faults);
        if (!settings) return DSERR_INVALIDPARAM;
        auto maker = [settings = *settings](const GUID* device, dsound::DeviceConfig& config) {
            return configure(device, settings, config);
        };
        return dsound::get_class_object(*static_cast<const GUID*>(clsid),
                                        *static_cast<const GUID*>(iid), object, std::move(maker),
                                        &server_locks());
    } catch (const std::bad_alloc&) {
        return DSERR_OUTOFMEMORY;
    }
}

extern "C" int32_t zau_dll_server_locked(void) {
    return server_locks().load() > 0;
}

extern "C" void zau_dll_process_detach(void) {
    dsound::stop_tracked_renderers();
    dsound::close_capture_gate();
}

extern "C" void* zau_dll_next_event(void) {
    EventQueue& queue = event_queue();
    std::unique_lock lock(queue.mutex);
    queue.ready.wait(lock, [&] { return !queue.events.empty(); });
    void* event = queue.events.front();
    queue.events.pop_front();
    return event;
}
