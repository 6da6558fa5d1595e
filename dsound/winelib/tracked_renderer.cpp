/*
 * Wraps a renderer in a decorator that enters itself in one process-wide list when constructed and
 * leaves it when destroyed; the calls in between go straight to the wrapped object. Stopping walks
 * that list under its mutex and sets a lasting flag, so a renderer wrapped afterwards is stopped
 * as soon as it is listed.
 */
#include "dsound/winelib/tracked_renderer.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace dsound {

namespace {

class TrackedRenderer;

// Lock order: this list's mutex, then a device lock (which a renderer's thread only tries).
// Made once and never destroyed: the list is read at process detach, after static objects may
// be gone.
struct Registry {
    std::mutex mutex;
    std::vector<TrackedRenderer*> renderers;
    bool stopped = false;  // the process is ending
};

Registry& registry() {
    static auto* r = new Registry;
    return *r;
}

class TrackedRenderer final : public Renderer {
public:
    explicit TrackedRenderer(std::unique_ptr<Renderer> inner) : inner_(std::move(inner)) {
        Registry& r = registry();
        std::lock_guard hold(r.mutex);
        r.renderers.push_back(this);
        // Read under the mutex that guards the write: a new renderer is either in the list when
        // the stop walks it or sees the flag here, so none slips between the two.
        if (r.stopped) inner_->stop();
    }
    ~TrackedRenderer() override {
        {
            Registry& r = registry();
            std::lock_guard hold(r.mutex);
            std::erase(r.renderers, this);
        }
        // Goes last, with the entry erased and the mutex free again. A stop in progress holds the
        // mutex for its whole walk, so the erase waits for it and a listed renderer still has its
        // inner_.
        inner_.reset();
    }

    void set_device_lock(std::recursive_mutex& lock) override { inner_->set_device_lock(lock); }
    std::unique_ptr<Voice> create_voice(Stream& stream, const VoiceParams& params) override {
        return inner_->create_voice(stream, params);
    }
    void set_listener(const ListenerParams& listener) override { inner_->set_listener(listener); }
    void set_environment(const Eax3Listener& environment) override {
        inner_->set_environment(environment);
    }
    std::string set_speaker_config(DWORD config) override {
        return inner_->set_speaker_config(config);
    }
    std::string set_output_format(const Format& format) override {
        return inner_->set_output_format(format);
    }
    void set_output_volume(LONG volume) override { inner_->set_output_volume(volume); }
    void advance(uint32_t ms) override { inner_->advance(ms); }
    void advance_us(uint64_t us) override { inner_->advance_us(us); }
    std::string failure() const override { return inner_->failure(); }
    std::vector<std::string> warnings() const override { return inner_->warnings(); }
    uint32_t output_rate() const override { return inner_->output_rate(); }
    void finish() override { inner_->finish(); }
    void stop() override { inner_->stop(); }

private:
    std::unique_ptr<Renderer> inner_;
};

}  // namespace

std::unique_ptr<Renderer> track_renderer(std::unique_ptr<Renderer> inner) {
    // Null stays null, so the forwarding methods need no check of inner_.
    if (!inner) return nullptr;
    return std::make_unique<TrackedRenderer>(std::move(inner));
}

void stop_tracked_renderers() {
    Registry& r = registry();
    std::lock_guard hold(r.mutex);
    r.stopped = true;
    for (TrackedRenderer* renderer : r.renderers)
        renderer->stop();
}

}  // namespace dsound
