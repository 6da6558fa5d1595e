// The calling convention of every COM method this project declares or implements. Empty for
// Linux programs; a build whose callers are Windows code gives the convention they use.
#pragma once

#if defined(_WIN32)
#define ZAU_COM_CALL STDMETHODCALLTYPE
#elif defined(ZAU_COM_WINDOWS_CALLERS) && defined(__x86_64__)
// Linux code that Windows code calls: the Winelib dsound.dll.
#define ZAU_COM_CALL __attribute__((ms_abi))
#elif defined(ZAU_COM_WINDOWS_CALLERS) && defined(__i386__)
#define ZAU_COM_CALL __attribute__((stdcall))
#else
#define ZAU_COM_CALL
#endif
