// OpenAL Soft's configuration in the dll: our 5.1 and 7.1 decoders (which drive the centre
// speaker; OpenAL Soft's own leave it silent) and the layout a player chose. OpenAL Soft reads
// its configuration once, at the first OpenAL call of the process, so this comes first.
#pragma once

#include "dsound/winelib/dll_settings.h"

namespace dsound {

// Once per process, before any other OpenAL call: writes the decoders and the configuration
// into memory files and points ALSOFT_CONF at it while OpenAL Soft reads it. Returns the layout
// in force for the rest of the process: the one the first call asked for, or for auto the one
// OpenAL Soft's configuration files name (auto if none; OpenAL Soft's own decoders if the files
// could not be made).
SpeakerSetting prepare_openal_configuration(const PlayerSettings& player);

}  // namespace dsound
