# Cross build for i686 Windows with Debian's MinGW-w64, posix thread model (std::mutex, std::thread).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ZAU_MINGW_TRIPLE i686-w64-mingw32)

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
