# Cross-build for 64-bit Windows with Debian's mingw-w64 (package
# g++-mingw-w64-x86-64-posix: the posix thread model, which std::thread and
# GoogleTest need). Used by the `windows` preset.
#
# Everything is linked statically, so pelmora.exe needs nothing beyond the
# DLLs every Windows system has: without -static a missing libwinpthread or
# libstdc++ DLL makes the program exit silently before main.
#
# Tests run the .exe files under Wine, in a Wine prefix of the build tree's
# own, so that a test run never touches the user's ~/.wine and starts from a
# known state. .ci/windows-tests creates the prefix up front and keeps a
# wineserver running; without that Wine creates the prefix on first use.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_prefix x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_prefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_prefix}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_prefix}-windres)

# Never take libraries, headers or packages from the host's directories (the
# host's GoogleTest is a Linux library); the cross compiler finds its own.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(PELMORA_WINE NAMES wine wine64)
if(PELMORA_WINE)
  set(PELMORA_WINE_PREFIX "${CMAKE_BINARY_DIR}/wine-prefix"
      CACHE PATH "Wine prefix the tests run in")
  # WINEDEBUG=-all: Wine's own diagnostics would otherwise mix into the
  # programs' standard error, which the tests compare. run-under-wine starts
  # a test program again when Wine failed to launch it (see the script).
  set(CMAKE_CROSSCOMPILING_EMULATOR
      env "WINEPREFIX=${PELMORA_WINE_PREFIX}" WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml="
      "${CMAKE_CURRENT_LIST_DIR}/run-under-wine" ${PELMORA_WINE})
endif()
