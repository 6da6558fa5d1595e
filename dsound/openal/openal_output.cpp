/*
 * Opens an OpenAL Soft device with one context, either a playback device or a loopback device that
 * renders when asked, and holds both until destruction. open() looks up the extension entries,
 * resolves the HRTF name and only then creates the context, because the attribute list needs those
 * results. reset() sends a new attribute list to the same device and records the new rate and
 * layout once that has worked. AL calls act on the thread's current context, so open() and
 * find_resampler() hold a CurrentContext around them, while the ALC queries take the device
 * directly.
 */
#include "dsound/openal/openal_output.h"

#include "dsound/openal/device_list.h"

namespace dsound {

namespace {

// Sources the context is asked for: every secondary buffer the device can create, 2D or 3D.
constexpr ALCint kMonoSources = 2048;
constexpr ALCint kStereoSources = 2048;

// Gives null when the entry is missing, so a result must be checked before it is called. T has to
// match the entry's real signature, as the cast checks nothing.
template <typename T>
T proc(ALCdevice* device, const char* name) {
    return reinterpret_cast<T>(alcGetProcAddress(device, name));
}

}  // namespace

// Headphones alone ask for HRTF here; layout_for() may then override that. Stereo and unknown
// values share the default.
OutputLayout layout_for_speakers(DWORD speaker_config) {
    switch (DSSPEAKER_CONFIG(speaker_config)) {
        case DSSPEAKER_MONO:
            return {ALC_MONO_SOFT, 1, false};
        case DSSPEAKER_HEADPHONE:
            return {ALC_STEREO_SOFT, 2, true};
        case DSSPEAKER_QUAD:
            return {ALC_QUAD_SOFT, 4, false};
        // OpenAL has no L-C-R-S layout: 5.1 keeps its centre and puts its surround behind.
        case DSSPEAKER_SURROUND:
        case DSSPEAKER_5POINT1:
            return {ALC_5POINT1_SOFT, 6, false};
        case DSSPEAKER_7POINT1:
            return {ALC_7POINT1_SOFT, 8, false};
        default:
            return {ALC_STEREO_SOFT, 2, false};
    }
}

// `error` must not be null here, unlike in reset(). On an early return the half-built object is
// destroyed, and its destructor closes whatever was opened so far.
std::unique_ptr<AlOutput> AlOutput::open(bool real_time, uint32_t rate, DWORD speaker_config,
                                         const OutputChoice& choice, std::string* error) {
    std::unique_ptr<AlOutput> out(new AlOutput);
    out->real_time_ = real_time;
    out->rate_ = rate;
    out->hrtf_use_ = choice.hrtf_use;
    // layout_for() reads hrtf_use_, so that has to be set first.
    out->layout_ = out->layout_for(speaker_config);

    if (!alcIsExtensionPresent(nullptr, "ALC_EXT_thread_local_context")) {
        *error = "OpenAL Soft lacks ALC_EXT_thread_local_context";
        return nullptr;
    }
    AlFunctions& fn = out->fn_;
    if (real_time) {
        out->device_ = alcOpenDevice(choice.device.empty() ? nullptr : choice.device.c_str());
        if (!out->device_) {
            if (choice.device.empty()) {
                *error = "no OpenAL playback device on this machine's sound system";
                return nullptr;
            }
            *error = "no OpenAL playback device named \"" + choice.device + "\"; it offers:";
            const std::vector<std::string> names = openal_inventory().playback;
            if (names.empty()) *error += " none";
            for (const std::string& n : names)
                *error += " \"" + n + "\"";
            return nullptr;
        }
        // A playback device takes the layout its sound system gives it.
        out->layout_.channels = ALC_STEREO_SOFT;
        // The hrtf flag keeps what was asked; only the channels are overwritten, so a 5.1 request
        // reports 2 channels, not 6.
        out->layout_.channel_count = 2;
    } else {
        if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) {
            *error = "OpenAL Soft lacks ALC_SOFT_loopback: no rendering in virtual time";
            return nullptr;
        }
        // Looked up on a null device, since this entry is what creates the device.
        fn.loopback_open = proc<LPALCLOOPBACKOPENDEVICESOFT>(nullptr, "alcLoopbackOpenDeviceSOFT");
        out->device_ = fn.loopback_open ? fn.loopback_open(nullptr) : nullptr;
        if (!out->device_) {
            *error = "OpenAL Soft could not open a loopback device";
            return nullptr;
        }
        fn.format_supported =
            proc<LPALCISRENDERFORMATSUPPORTEDSOFT>(out->device_, "alcIsRenderFormatSupportedSOFT");
        fn.render = proc<LPALCRENDERSAMPLESSOFT>(out->device_, "alcRenderSamplesSOFT");
    }
    fn.set_thread_context = proc<PFNALCSETTHREADCONTEXTPROC>(out->device_, "alcSetThreadContext");
    fn.get_thread_context = proc<PFNALCGETTHREADCONTEXTPROC>(out->device_, "alcGetThreadContext");
    // Without this extension reset stays null and the check below fails, so HRTF support is
    // required even for plain stereo.
    if (alcIsExtensionPresent(out->device_, "ALC_SOFT_HRTF")) {
        fn.reset = proc<LPALCRESETDEVICESOFT>(out->device_, "alcResetDeviceSOFT");
    }
    // Optional, unlike the others: when it is missing, clock_ns() and latency_ns() return nothing.
    if (alcIsExtensionPresent(out->device_, "ALC_SOFT_device_clock")) {
        fn.get_integer64 = proc<LPALCGETINTEGER64VSOFT>(out->device_, "alcGetInteger64vSOFT");
    }
    if (!fn.set_thread_context || !fn.get_thread_context || !fn.reset ||
        (!real_time && (!fn.format_supported || !fn.render))) {
        *error = "OpenAL Soft lacks the device entries this renderer needs";
        return nullptr;
    }
    // Asked before the context exists, with the same rate, channels and float type that
    // attributes() will request.
    if (!real_time && !fn.format_supported(out->device_, static_cast<ALCsizei>(rate),
                                           out->layout_.channels, ALC_FLOAT_SOFT)) {
        *error = "OpenAL Soft cannot render " + std::to_string(rate) + " Hz float output in " +
                 std::to_string(out->layout_.channel_count) + " channels";
        return nullptr;
    }

    // Turns the name into the index that attributes() passes on, so it must come before the
    // context is created. With names "A" and "B", choosing "B" gives 1. It is resolved even if the
    // layout has no HRTF now, so a later reset() to headphones can use it.
    if (!choice.hrtf.empty()) {
        const std::vector<std::string> names = hrtf_names(out->device_);
        for (size_t i = 0; i < names.size() && out->hrtf_id_ < 0; ++i) {
            if (names[i] == choice.hrtf) out->hrtf_id_ = static_cast<ALCint>(i);
        }
        if (out->hrtf_id_ < 0) {
            *error = "OpenAL Soft has no HRTF data set named \"" + choice.hrtf + "\"; it offers:";
            for (const std::string& n : names)
                *error += " \"" + n + "\"";
            return nullptr;
        }
    }

    const std::vector<ALCint> attrs = out->attributes(rate, out->layout_);
    out->context_ = alcCreateContext(out->device_, attrs.data());
    if (!out->context_) {
        *error = "OpenAL Soft could not create a context";
        return nullptr;
    }

    // The extension checks and lookups below need a current context. Being declared after `out`,
    // this is destroyed first on an early return, so the previous context is back before the
    // destructor destroys this one.
    CurrentContext current(*out);
    for (const char* ext : {"AL_SOFT_source_resampler", "AL_SOFT_direct_channels",
                            "AL_SOFT_deferred_updates", "AL_EXT_FLOAT32"}) {
        if (!alIsExtensionPresent(ext)) {
            *error = std::string("OpenAL Soft lacks ") + ext;
            return nullptr;
        }
    }
    fn.get_stringi = reinterpret_cast<LPALGETSTRINGISOFT>(alGetProcAddress("alGetStringiSOFT"));
    fn.defer_updates =
        reinterpret_cast<LPALDEFERUPDATESSOFT>(alGetProcAddress("alDeferUpdatesSOFT"));
    fn.process_updates =
        reinterpret_cast<LPALPROCESSUPDATESSOFT>(alGetProcAddress("alProcessUpdatesSOFT"));
    if (!fn.get_stringi || !fn.defer_updates || !fn.process_updates) {
        *error = "OpenAL Soft lacks the context entries this renderer needs";
        return nullptr;
    }
    out->read_update();
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    // Doppler is computed by the layer (clamped, from DirectSound's factors) into each pitch.
    alDopplerFactor(0.0f);
    return out;
}

// The context goes before the device, because OpenAL does not close a playback device that still
// has contexts. After abandon() both are left as they are.
AlOutput::~AlOutput() {
    // A frozen sound system would never let the close return; the process ends soon anyway.
    if (abandoned_) return;
    if (context_) {
        // A context can be current for this thread and for the whole process separately, so both
        // are cleared before it is destroyed.
        if (fn_.get_thread_context && fn_.get_thread_context() == context_) {
            fn_.set_thread_context(nullptr);
        }
        if (alcGetCurrentContext() == context_) alcMakeContextCurrent(nullptr);
        alcDestroyContext(context_);
    }
    if (device_) alcCloseDevice(device_);
}

// Only `on` and `off` override the speaker configuration: stereo with `on` gets HRTF, headphones
// with `off` do not. `automatic` is settled in attributes().
OutputLayout AlOutput::layout_for(DWORD speaker_config) const {
    OutputLayout layout = layout_for_speakers(speaker_config);
    if (hrtf_use_ == HrtfUse::on) layout.hrtf = true;
    if (hrtf_use_ == HrtfUse::off) layout.hrtf = false;
    return layout;
}

// Builds the key and value pairs for both context creation and reset, so the two ask for the same
// things.
std::vector<ALCint> AlOutput::attributes(uint32_t rate, const OutputLayout& layout) const {
    ALCint hrtf = layout.hrtf ? ALC_TRUE : ALC_FALSE;
    if (!layout.hrtf && hrtf_use_ == HrtfUse::automatic) hrtf = ALC_DONT_CARE_SOFT;
    std::vector<ALCint> attrs = {ALC_FREQUENCY, static_cast<ALCint>(rate), ALC_MONO_SOURCES,
                                 kMonoSources, ALC_STEREO_SOURCES, kStereoSources, ALC_HRTF_SOFT,
                                 hrtf,
                                 // No limiter, rendered or played, as DirectSound mixes: a scene
                                 // sounds the same both ways, and what clips, clips.
                                 ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE};
    // A data set is named only when HRTF is asked for outright; under "don't care" the choice
    // stays with OpenAL Soft.
    if (layout.hrtf && hrtf_id_ >= 0) attrs.insert(attrs.end(), {ALC_HRTF_ID_SOFT, hrtf_id_});
    if (!real_time_) {
        // Float output: levels reach the sink exactly as mixed.
        attrs.insert(attrs.end(), {ALC_FORMAT_CHANNELS_SOFT, layout.channels, ALC_FORMAT_TYPE_SOFT,
                                   ALC_FLOAT_SOFT});
    }
    // The zero ends the list; without it OpenAL would read past the vector.
    attrs.push_back(0);
    return attrs;
}

// The members change only after the device has accepted the new settings. On false, rate() and
// channel_count() still give the old values, which the renderer quotes in its warning.
bool AlOutput::reset(uint32_t rate, DWORD speaker_config, std::string* error) {
    OutputLayout layout = layout_for(speaker_config);
    if (real_time_) {
        layout.channels = ALC_STEREO_SOFT;
        layout.channel_count = 2;
    } else if (!fn_.format_supported(device_, static_cast<ALCsizei>(rate), layout.channels,
                                     ALC_FLOAT_SOFT)) {
        if (error) *error = "OpenAL Soft cannot render " + std::to_string(rate) + " Hz output";
        return false;
    }
    const std::vector<ALCint> attrs = attributes(rate, layout);
    if (!fn_.reset(device_, attrs.data())) {
        if (error) *error = "OpenAL Soft could not reset its device";
        return false;
    }
    rate_ = rate;
    layout_ = layout;
    // The update length can change with the reset, so the cached value is read again.
    read_update();
    return true;
}

// The entry is looked up only for loopback, so this must not be called in real time. `out` needs
// room for frames times channel_count() floats: 480 frames of 5.1 take 2880.
void AlOutput::render(float* out, uint32_t frames) {
    fn_.render(device_, out, static_cast<ALCsizei>(frames));
}

// Falls back to the rate asked for when the device reports none.
uint32_t AlOutput::device_rate() const {
    ALCint frequency = 0;
    alcGetIntegerv(device_, ALC_FREQUENCY, 1, &frequency);
    return frequency > 0 ? static_cast<uint32_t>(frequency) : rate_;
}

// Reports the device's state, not the request: HRTF can be asked for and still be off, which the
// renderer turns into a warning.
bool AlOutput::hrtf_active() const {
    ALCint status = ALC_FALSE;
    alcGetIntegerv(device_, ALC_HRTF_SOFT, 1, &status);
    return status == ALC_TRUE;
}

// Without the extension a loss cannot be seen here, so the device counts as connected.
bool AlOutput::connected() const {
    ALCint connected = ALC_TRUE;
    if (alcIsExtensionPresent(device_, "ALC_EXT_disconnect")) {
        alcGetIntegerv(device_, ALC_CONNECTED, 1, &connected);
    }
    return connected != ALC_FALSE;
}

std::optional<int64_t> AlOutput::clock_ns() const {
    if (!fn_.get_integer64) return std::nullopt;
    ALCint64SOFT clock = 0;
    fn_.get_integer64(device_, ALC_DEVICE_CLOCK_SOFT, 1, &clock);
    return clock;
}

std::optional<int64_t> AlOutput::latency_ns() const {
    if (!fn_.get_integer64) return std::nullopt;
    ALCint64SOFT latency = 0;
    fn_.get_integer64(device_, ALC_DEVICE_LATENCY_SOFT, 1, &latency);
    return latency;
}

// Whole division plus one never falls short of the real period: a refresh of 43 gives 23 + 1 = 24
// ms. An unknown refresh gives 50, matching the 0.05 s in read_update().
uint32_t AlOutput::update_ms() const {
    ALCint refresh = 0;
    alcGetIntegerv(device_, ALC_REFRESH, 1, &refresh);
    return refresh > 0 ? static_cast<uint32_t>(1000 / refresh) + 1 : 50;
}

// Kept as a fraction because the feeder multiplies it by the rate: at 43 updates a second and
// 44100 Hz that is 1025.6, which it rounds up to 1026 frames.
void AlOutput::read_update() {
    ALCint refresh = 0;
    alcGetIntegerv(device_, ALC_REFRESH, 1, &refresh);
    update_s_ = refresh > 0 ? 1.0 / refresh : 0.05;
}

std::vector<std::string> hrtf_names(ALCdevice* device) {
    std::vector<std::string> names;
    if (!device || !alcIsExtensionPresent(device, "ALC_SOFT_HRTF")) return names;
    auto stringi = proc<LPALCGETSTRINGISOFT>(device, "alcGetStringiSOFT");
    ALCint count = 0;
    alcGetIntegerv(device, ALC_NUM_HRTF_SPECIFIERS_SOFT, 1, &count);
    for (ALCint i = 0; stringi && i < count; ++i) {
        const ALCchar* name = stringi(device, ALC_HRTF_SPECIFIER_SOFT, i);
        // A missing name still takes a place, so that positions in the vector remain valid HRTF
        // ids.
        names.emplace_back(name ? name : "");
    }
    return names;
}

// The loop goes on after a match so that `names` is complete; the first match wins. The result is
// OpenAL's own index, which can differ from the position in `names` when a null name was skipped.
ALint AlOutput::find_resampler(const std::string& name, std::vector<std::string>* names) const {
    CurrentContext current(*this);
    const ALint count = alGetInteger(AL_NUM_RESAMPLERS_SOFT);
    ALint found = -1;
    for (ALint i = 0; i < count; ++i) {
        const ALchar* text = fn_.get_stringi(AL_RESAMPLER_NAME_SOFT, i);
        if (!text) continue;
        if (names) names->emplace_back(text);
        if (found < 0 && name == text) found = i;
    }
    return found;
}

// previous_ is read through fn_, so fn_ must stay declared first. When scopes nest on one output,
// the inner one finds the context already current and changes nothing.
CurrentContext::CurrentContext(const AlOutput& output)
    : fn_(output.functions()), previous_(fn_.get_thread_context()) {
    if (previous_ != output.context()) fn_.set_thread_context(output.context());
}

// A null previous_ is restored too, leaving the thread without a context of its own. The output
// must outlive this object, since fn_ refers into it.
CurrentContext::~CurrentContext() {
    if (fn_.get_thread_context() != previous_) fn_.set_thread_context(previous_);
}

}  // namespace dsound
