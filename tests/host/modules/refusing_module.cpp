// A provider module whose DUV_Main fails after registering: the host must not keep its table.
#include "platform/host_api.h"

extern "C" __attribute__((visibility("default"))) int32_t DUV_Main(HPROVIDER provider,
                                                                   int32_t load) {
    if (load == 0) return 1;
    InterfaceEntry row = {kEntryAttribute, "Name", 0, kSubtypeText};
    DUV_register_interface(provider, "Refusing services", 1, &row);
    return 0;
}
