# Cross-building the Windows installer on Debian with mingw-w64 (64-bit: there is no 32-bit Wine
# here to test a 32-bit build). Programs are linked statically, the compiler's own run-time
# libraries included, so every .exe runs with no DLL beside it. Windows programs that the build or
# CTest must run go through Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(SORVEX_MINGW_PREFIX x86_64-w64-mingw32)
# The posix thread model: std::thread and std::mutex need it, and it is what Debian's
# g++-mingw-w64-x86-64-posix installs.
set(CMAKE_C_COMPILER ${SORVEX_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SORVEX_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${SORVEX_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${SORVEX_MINGW_PREFIX})
# Build tools (assemblers, the ARM compilers, e2fsprogs) are the host's; libraries and headers
# come only from the mingw-w64 tree.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

find_program(SORVEX_WINE NAMES wine wine64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${SORVEX_WINE})
