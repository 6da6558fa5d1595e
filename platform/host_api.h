// The host operations a module imports. The host library defines and exports them; a module
// leaves them undefined and they resolve from the process at load time.
#pragma once

#include "platform/dsound_api.h"
#include "platform/zau_c_types.h"  // ZAU_HOST_API
#include "platform/zau_types.h"

extern "C" {

ZAU_HOST_API HPROVIDER DUV_alloc_provider_handle(uint32_t module);
// entry_count is the number of rows at entries. Rows are copied during the call, so the array
// itself need not outlive it.
ZAU_HOST_API int32_t DUV_register_interface(HPROVIDER provider, const char* interface_name,
                                            int32_t entry_count, const InterfaceEntry* entries);
ZAU_HOST_API int32_t DUV_unregister_interface(HPROVIDER provider, const char* interface_name,
                                              int32_t entry_count, const InterfaceEntry* entries);

ZAU_HOST_API int32_t VOK_get_preference(uint32_t number);
ZAU_HOST_API int32_t VOK_set_preference(uint32_t number, int32_t value);  // returns the previous
ZAU_HOST_API int32_t VOK_digital_handle_release(void* output);
ZAU_HOST_API int32_t VOK_digital_handle_reacquire(void* output);
// The speaker code passes null for output and primary, and sets ds to null beforehand so that an
// unfilled ds reads as no DirectSound object.
ZAU_HOST_API void VOK_get_DirectSound_info(void* output, IDirectSound** ds,
                                           IDirectSoundBuffer** primary);
ZAU_HOST_API void VOK_set_error(const char* text);

ZAU_HOST_API HTIMER VOK_register_timer(TimerCallback routine);
// A 100 ms timer is 100000 here, or 10 through VOK_set_timer_frequency.
ZAU_HOST_API void VOK_set_timer_period(HTIMER timer, uint32_t microseconds);
ZAU_HOST_API void VOK_set_timer_frequency(HTIMER timer, uint32_t per_second);
ZAU_HOST_API void VOK_start_timer(HTIMER timer);
ZAU_HOST_API void VOK_stop_timer(HTIMER timer);
ZAU_HOST_API void VOK_release_timer_handle(HTIMER timer);

ZAU_HOST_API void* VOK_mem_alloc_lock(uint32_t bytes);
ZAU_HOST_API void VOK_mem_free_lock(void* block);
ZAU_HOST_API uint32_t VOK_ms_count(void);
ZAU_HOST_API void VOK_lock(void);
ZAU_HOST_API void VOK_unlock(void);

}  // extern "C"
