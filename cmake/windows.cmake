# The Windows build: platform/, host/ (on the system's DirectSound), module/ and tests/windows/,
# run under Wine by `make test-windows`.
include_directories(${PROJECT_SOURCE_DIR})
# windows.h comes with the DirectSound declarations everywhere; its min and max macros must not.
add_compile_definitions(NOMINMAX UNICODE _UNICODE)
# The DLLs and the programs side by side, where Windows looks for a program's DLLs.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

zau_add_folder(platform)
zau_add_folder(host)
zau_add_folder(module)

# GoogleTest from Debian's sources, built with the cross compiler.
set(ZAU_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
if(NOT EXISTS ${ZAU_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "no GoogleTest sources in ${ZAU_GOOGLETEST_SOURCE} (scripts/install-deps)")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${ZAU_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

enable_testing()
zau_add_folder(tests/windows)
