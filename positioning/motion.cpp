/*
 * Advances the voices below VoiceLimit that have auto_update on, then the listener, by passing
 * each to Z3D_3D_update_position_ with a fixed 100 ms step.
 */
#include "positioning/motion.h"

#include "core/provider_instance.h"
#include "core/shared_field.h"
#include "core/voice_table.h"
#include "positioning/objects.h"

namespace {
// Always one timer period, whatever time really passed between two calls.
constexpr float kStepMs = 100.0f;
}  // namespace

void MotionService(ProviderInstance& instance) {
    for (int32_t i = 0; i < VoiceLimit(instance); ++i) {
        Sample3D& voice = instance.voices[i];
        const uint32_t state = LoadField(voice.state);
        // Uses one reading of the state for both comparisons, so a concurrent change cannot split
        // the test.
        if (LoadField(voice.auto_update) != 0 &&
            (state == SampleState::Playing || state == SampleState::Stopped)) {
            Z3D_3D_update_position_(instance, &voice, kStepMs);
        }
    }
    if (LoadField(instance.listener_auto_update) != 0) {
        Z3D_3D_update_position_(instance, Z3D_3D_open_listener_(instance), kStepMs);
    }
}
