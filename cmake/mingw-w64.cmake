# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (posix threads). Programs built here run
# under Wine when the build or the tests need them (scripts/wine-run.sh).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_AR x86_64-w64-mingw32-ar CACHE FILEPATH "")
set(CMAKE_RANLIB x86_64-w64-mingw32-ranlib CACHE FILEPATH "")

# The libraries that scripts/mingw-deps.sh built, beside mingw's own.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${TALVERA_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Self-contained programs: no run-time DLLs of the compiler to carry beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# The build sets the emulator (scripts/wine-run.sh) with a Wine prefix of its own.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TALVERA_MINGW_PREFIX)
