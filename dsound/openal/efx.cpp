/*
 * Fills a table of EFX entry points for one device, all or nothing.
 */
#include "dsound/openal/efx.h"

namespace dsound {

namespace {

// F is deduced from the table's member, so each pointer is cast to its own type.
template <class F>
bool look_up(F& f, const char* name) {
    f = reinterpret_cast<F>(alGetProcAddress(name));
    return f != nullptr;
}

}  // namespace

EfxFunctions load_efx(ALCdevice* device) {
    EfxFunctions f;
    if (!alcIsExtensionPresent(device, "ALC_EXT_EFX")) return {};
    // The chain stops at the first name not found.
    const bool all =
        look_up(f.gen_effects, "alGenEffects") && look_up(f.delete_effects, "alDeleteEffects") &&
        look_up(f.effecti, "alEffecti") && look_up(f.effectf, "alEffectf") &&
        look_up(f.gen_filters, "alGenFilters") && look_up(f.delete_filters, "alDeleteFilters") &&
        look_up(f.filteri, "alFilteri") && look_up(f.filterf, "alFilterf") &&
        look_up(f.gen_slots, "alGenAuxiliaryEffectSlots") &&
        look_up(f.delete_slots, "alDeleteAuxiliaryEffectSlots") &&
        look_up(f.sloti, "alAuxiliaryEffectSloti");
    // A partly filled table is dropped, so loaded() can judge all of it by sloti alone.
    return all ? f : EfxFunctions{};
}

}  // namespace dsound
