/*
 * Builds the inputs for short renders and runs them: sine data, voice and listener parameters at
 * DirectSound's defaults, and a renderer writing into a memory sink that the scene owns. A test
 * makes a scene, adds voices, then advances it; each advance returns the frame where its own
 * output begins, so that earlier output can be left out of a measurement.
 */
#include "scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>

namespace dsound::testing {

std::vector<uint8_t> sine16(double hz, uint32_t rate, uint32_t frames, double amplitude) {
    std::vector<uint8_t> data(size_t{frames} * 2);
    for (uint32_t i = 0; i < frames; ++i) {
        const double v = amplitude * std::sin(2.0 * std::numbers::pi * hz * i / rate);
        // An amplitude of 1 peaks at 32767; anything above it would not fit 16 bits.
        const auto s = static_cast<int16_t>(std::lround(v * 32767.0));
        std::memcpy(&data[size_t{i} * 2], &s, 2);
    }
    return data;
}

VoiceParams spatial_params(D3DVECTOR position, uint32_t frequency) {
    VoiceParams p;
    p.frequency = frequency;
    p.spatial = true;
    p.params3d.dwSize = sizeof(DS3DBUFFER);
    p.params3d.vPosition = position;
    p.params3d.dwInsideConeAngle = DS3D_DEFAULTCONEANGLE;
    p.params3d.dwOutsideConeAngle = DS3D_DEFAULTCONEANGLE;
    p.params3d.vConeOrientation = {0.0f, 0.0f, 1.0f};
    p.params3d.lConeOutsideVolume = DS3D_DEFAULTCONEOUTSIDEVOLUME;
    p.params3d.flMinDistance = DS3D_DEFAULTMINDISTANCE;
    p.params3d.flMaxDistance = DS3D_DEFAULTMAXDISTANCE;
    p.params3d.dwMode = DS3DMODE_NORMAL;
    return p;
}

ListenerParams default_listener() {
    ListenerParams l;
    l.params.dwSize = sizeof(DS3DLISTENER);
    l.params.vOrientFront = {0.0f, 0.0f, 1.0f};
    l.params.vOrientTop = {0.0f, 1.0f, 0.0f};
    l.params.flDistanceFactor = 1.0f;
    l.params.flRolloffFactor = 1.0f;
    l.params.flDopplerFactor = 1.0f;
    return l;
}

Scene::Scene(DWORD speakers, uint32_t rate, const std::string& resampler) {
    OpenALConfig config;
    config.sink = &sink_;
    config.output = {rate, 2, 16};
    config.speaker_config = speakers;
    config.resampler = resampler;
    std::string error;
    renderer_ = make_openal_renderer(config, &error);
    if (!renderer_) throw std::runtime_error(error);
}

Voice& Scene::add(const VoiceParams& params, std::vector<uint8_t> data, Format format,
                  bool looping) {
    // One second of tone: at 22050 Hz that is 22050 frames holding exactly 441 periods.
    if (data.empty()) data = sine16(441.0, format.rate, format.rate);
    Entry e;
    e.stream = std::make_unique<FixtureStream>(format, std::move(data), looping);
    // The voice refers to the stream, whose heap address stays the same when the entry moves into
    // the vector. Members are destroyed in reverse order, so the voice goes first.
    e.voice = renderer_->create_voice(*e.stream, params);
    if (!e.voice) throw std::runtime_error("no voice");
    voices_.push_back(std::move(e));
    return *voices_.back().voice;
}

size_t Scene::advance(uint32_t ms) {
    // Samples are interleaved: 8820 of them in stereo put the start at frame 4410.
    const size_t start = channels() ? out().size() / channels() : 0;
    renderer_->advance(ms);
    return start;
}

}  // namespace dsound::testing
