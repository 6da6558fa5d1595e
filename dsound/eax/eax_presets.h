// The 26 environments a listener's Environment property loads.
#pragma once

#include "dsound/eax/eax_records.h"

namespace dsound {

struct EaxPreset {
    const char* name;  // lower case, as scenes name them
    Eax3Listener listener;
    Eax1Listener eax1;  // the same room in EAX 1.0's terms
};

// `environment` below kEaxEnvironmentCount.
const EaxPreset& eax_preset(DWORD environment);

}  // namespace dsound
