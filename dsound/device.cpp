/*
 * Runs the life of the device: it builds the renderer and primary buffer, moves time on, answers
 * for the output and tears everything down, through its owner or, once handed to a client, by
 * itself. State is read and changed under one recursive mutex, but the renderer is waited for and
 * destroyed outside it, since its thread may need that lock. Secondary buffers start in live_,
 * pass to released_ when their client lets go, and are freed later, so none vanishes during its
 * own call.
 */
#include "dsound/device_impl.h"

#include <algorithm>

namespace dsound {

std::unique_ptr<Device> Device::create(DeviceConfig config) {
    return std::make_unique<DeviceImpl>(std::move(config));
}

IDirectSound* hand_to_client(std::unique_ptr<Device> device) {
    // The unique_ptr gives up ownership here: from now on the device is deleted by its own code,
    // when may_go() holds.
    auto& impl = static_cast<DeviceImpl&>(*device.release());
    std::lock_guard lock(impl.mutex_);
    impl.client_owned_ = true;
    impl.primary_->hand_to_client();
    return &impl;
}

bool DeviceImpl::unreferenced() const {
    return refs_ == 0 && unknown_.refs_ == 0 && !primary_->held_by_client() && live_.empty();
}

void DeviceImpl::disconnect() {
    std::unique_ptr<Renderer> gone;
    {
        std::lock_guard lock(mutex_);
        for (auto& buffer : live_)
            buffer->disconnect();
        primary_->disconnect();
        // The null renderer takes over under the same lock, so renderer_ is not null for calls
        // that come while the old one is being destroyed.
        gone = std::move(renderer_);
        renderer_ = make_null_renderer();
    }
    gone.reset();
    bool last = false;
    {
        std::lock_guard lock(mutex_);
        disconnect_done_ = true;
        // Decided under the lock but acted on after it is dropped, because the mutex is a member
        // of the object being deleted.
        last = call_depth_ == 0 && may_go();
    }
    if (last) delete this;
}

bool DeviceImpl::may_go() const {
    // While disconnect() is still at work, disconnected_ is true and disconnect_done_ false, so
    // releasing the last buffer in that gap does not delete the device under it.
    return client_owned_ && unreferenced() && (!disconnected_ || disconnect_done_);
}

DeviceImpl::DeviceImpl(DeviceConfig config)
    : events_(config.events ? std::move(config.events) : make_platform_event_signal()),
      renderer_(config.renderer ? std::move(config.renderer) : make_null_renderer()),
      version8_(config.version8),
      speaker_config_(config.speaker_config),
      hw_max_(config.hw3d_buffers) {
    stall_.virtual_time = config.virtual_time;
    // Held through the rest of the setup, so a renderer thread that takes this lock waits until
    // primary_ exists.
    std::lock_guard lock(mutex_);
    renderer_->set_device_lock(mutex_);
    // What the output cannot follow is among the renderer's warnings.
    renderer_->set_output_format(config.primary_format);
    renderer_->set_speaker_config(speaker_config_);
    primary_ = std::make_unique<PrimaryBuffer>(*this, config.primary_format);
    renderer_->set_listener(ListenerParams{primary_->listener().params()});
}

DeviceImpl::~DeviceImpl() {
    {
        std::lock_guard lock(mutex_);
        client_owned_ = false;  // what is torn down here cannot end the device a second time
        live_.clear();
        released_.clear();
        primary_.reset();
        refs_ = 0;
    }
    // Without the lock: a real-time renderer's thread may be waiting for it while we join it.
    renderer_.reset();
}

void DeviceImpl::advance_us(uint64_t us) {
    std::lock_guard lock(mutex_);
    elapsed_us_ += us;
    if (stall_.virtual_time && stall_.remaining_us > 0) {
        // The renderer still runs through a stall, but the streams give it nothing new.
        const uint64_t stalled = std::min(us, stall_.remaining_us);
        // With 30 ms of stall left, a 50 ms step runs 30 ms here and 20 ms below. The remainder is
        // lowered only afterwards, so code that reads stall_state() during the call still sees the
        // stall.
        renderer_->advance_us(stalled);
        stall_.remaining_us -= stalled;
        us -= stalled;
    }
    if (us > 0) renderer_->advance_us(us);
}

bool DeviceImpl::paces_itself() const {
    std::lock_guard lock(mutex_);
    return renderer_->paces_itself();
}

std::string DeviceImpl::output_failure() const {
    std::lock_guard hold(mutex_);
    return renderer_->failure();
}

std::vector<std::string> DeviceImpl::output_warnings() const {
    std::lock_guard hold(mutex_);
    return renderer_->warnings();
}

uint32_t DeviceImpl::output_rate() const {
    std::lock_guard hold(mutex_);
    return renderer_->output_rate();
}

void DeviceImpl::finish_output() {
    // Not under the lock: the renderer's thread needs it to go on feeding while this waits.
    renderer_->finish();
}

void DeviceImpl::stall(uint32_t ms) {
    std::lock_guard lock(mutex_);
    ++stall_.epoch;
    // Widened before multiplying: 5,000,000 ms is 5,000,000,000 us, more than 32 bits hold.
    // Virtual time counts this down, real time has the deadline below; stall(0) makes both expire
    // at once.
    stall_.remaining_us = uint64_t{ms} * 1000;
    stall_.until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (auto& buffer : live_)
        buffer->freeze(stall_.epoch);
}

void DeviceImpl::commit_deferred() {
    primary_->listener().commit_deferred();
    commit_eax_listener();
    for (auto& buffer : live_) {
        if (buffer->spatial()) buffer->commit_deferred();
    }
}

void DeviceImpl::commit_eax_listener() {
    if (!eax_listener_.changed) return;
    eax_listener_.changed = false;
    eax_listener_.committed = eax_listener_.pending;
    // Before activate_eax() the committed values are only kept; activation then sends the latest
    // of them.
    if (eax_active_) renderer_->set_environment(eax_listener_.committed);
}

void DeviceImpl::activate_eax() {
    if (eax_active_) return;
    eax_active_ = true;
    renderer_->set_environment(eax_listener_.committed);
}

DWORD DeviceImpl::hardware_in_use() const {
    return static_cast<DWORD>(
        std::count_if(live_.begin(), live_.end(), [](const auto& b) { return b->hardware(); }));
}

DWORD DeviceImpl::hardware_free() const {
    const uint64_t taken = uint64_t{hw_elsewhere_} + hardware_in_use();
    // Compared before subtracting, as the counts can exceed the maximum: with 4 voices, 3 taken
    // elsewhere and 2 used here, the answer is 0 and not a wrapped huge number.
    return taken >= hw_max_ ? 0 : static_cast<DWORD>(hw_max_ - taken);
}

SoundBuffer* DeviceImpl::find_buffer(const IDirectSoundBuffer* buffer) {
    for (auto& b : live_) {
        if (b->buffer_interface() == buffer) return b.get();
    }
    for (auto& b : released_) {
        if (b->buffer_interface() == buffer) return b.get();
    }
    return nullptr;
}

SoundBuffer& DeviceImpl::adopt(std::unique_ptr<SoundBuffer> buffer) {
    live_.push_back(std::move(buffer));
    // The reference stays good when live_ grows, since the vector moves the owning pointers and
    // not the buffers.
    return *live_.back();
}

uint64_t DeviceImpl::elapsed_ms() const {
    if (stall_.virtual_time) return elapsed_us_ / 1000;
    const auto since = std::chrono::steady_clock::now() - created_;
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

void DeviceImpl::buffer_destroyed(SoundBuffer& buffer) {
    // Still in a call of the buffer itself: it moves to the released ones, and goes from there
    // only once that call is over.
    const auto it =
        std::find_if(live_.begin(), live_.end(), [&](const auto& b) { return b.get() == &buffer; });
    if (it != live_.end()) {
        released_.push_back(std::move(*it));
        live_.erase(it);
        // Only a flag is set: freeing here could destroy a buffer whose call is still running. The
        // 65th released buffer is the first to raise it.
        trim_due_ = released_.size() > kReleasedBuffersKept;
    }
    // Injections aimed at a released object can never fire; drop them with it.
    std::erase_if(injections_, [&](const Injection& i) {
        return i.object == buffer.buffer_interface() || i.object == buffer.buffer3d_interface() ||
               i.object == buffer.notify_interface() || i.object == buffer.property_set_interface();
    });
}

void DeviceImpl::forget_released() {
    while (released_.size() > kReleasedBuffersKept)
        released_.pop_front();
    trim_due_ = false;
}

size_t DeviceImpl::held_buffers() const {
    std::lock_guard lock(mutex_);
    return live_.size() + released_.size();
}

}  // namespace dsound
