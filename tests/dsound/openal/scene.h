// A renderer on a memory sink with voices fed from fixture streams: the short renders the
// measurements are made on.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dsound/openal/openal_renderer.h"
#include "fixture_stream.h"

namespace dsound::testing {

// 16-bit mono, a whole number of periods so it loops without a seam.
std::vector<uint8_t> sine16(double hz, uint32_t rate, uint32_t frames, double amplitude = 0.5);

// Committed 3D parameters at DirectSound's defaults, placed at `position`.
VoiceParams spatial_params(D3DVECTOR position, uint32_t frequency = 22050);

ListenerParams default_listener();

class Scene {
public:
    explicit Scene(DWORD speakers = DSSPEAKER_STEREO, uint32_t rate = 44100,
                   const std::string& resampler = {});

    // A looping 441 Hz tone at 22050 Hz unless told otherwise.
    Voice& add(const VoiceParams& params, std::vector<uint8_t> data = {},
               Format format = {22050, 1, 16}, bool looping = true);

    FixtureStream& stream(size_t i) { return *voices_[i].stream; }
    Voice& voice(size_t i) { return *voices_[i].voice; }
    Renderer& renderer() { return *renderer_; }
    const MemorySink& sink() const { return sink_; }
    const std::vector<float>& out() const { return sink_.samples(); }
    uint32_t channels() const { return sink_.channels(); }

    // Renders `ms` and returns the frame the render started at.
    size_t advance(uint32_t ms);

private:
    struct Entry {
        std::unique_ptr<FixtureStream> stream;
        std::unique_ptr<Voice> voice;
    };
    MemorySink sink_;
    std::unique_ptr<Renderer> renderer_;
    std::vector<Entry> voices_;
};

}  // namespace dsound::testing
