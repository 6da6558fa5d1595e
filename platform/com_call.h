// The calling convention of every COM method this project declares or implements. Empty for
// Linux programs; a build whose callers are Windows code gives the convention they use.
#pragma once

#if defined(_WIN32)
#define ZAU_COM_CALL STDMETHODCALLTYPE
#else
#define ZAU_COM_CALL
#endif
