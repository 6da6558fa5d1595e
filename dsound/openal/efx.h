// The effects extension (ALC_EXT_EFX) as entry points looked up on one device.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/efx.h>

namespace dsound {

struct EfxFunctions {
    LPALGENEFFECTS gen_effects = nullptr;
    LPALDELETEEFFECTS delete_effects = nullptr;
    LPALEFFECTI effecti = nullptr;
    LPALEFFECTF effectf = nullptr;
    LPALGENFILTERS gen_filters = nullptr;
    LPALDELETEFILTERS delete_filters = nullptr;
    LPALFILTERI filteri = nullptr;
    LPALFILTERF filterf = nullptr;
    LPALGENAUXILIARYEFFECTSLOTS gen_slots = nullptr;
    LPALDELETEAUXILIARYEFFECTSLOTS delete_slots = nullptr;
    LPALAUXILIARYEFFECTSLOTI sloti = nullptr;

    bool loaded() const { return sloti != nullptr; }
};

// With the device's context current. Everything null when the device has no EFX.
EfxFunctions load_efx(ALCdevice* device);

}  // namespace dsound
