# What both MinGW-w64 cross builds share; the toolchain file of each sets CMAKE_SYSTEM_PROCESSOR
# and ZAU_MINGW_TRIPLE first, then includes this.

set(CMAKE_C_COMPILER ${ZAU_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZAU_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ZAU_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZAU_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ runtimes and winpthread linked in, so that no MinGW DLL has to travel along.
set(zau_static_runtime "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${zau_static_runtime}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${zau_static_runtime}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${zau_static_runtime}")

# Programs run under Wine: ctest starts each one through scripts/wine-run.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
