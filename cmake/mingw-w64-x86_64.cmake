# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the POSIX threads variant, whose
# C++ library has std::thread and std::mutex).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VORMIX_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VORMIX_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VORMIX_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VORMIX_MINGW_TRIPLET}-windres)

# Libraries and headers come from the MinGW sysroot and the prefixes given in CMAKE_PREFIX_PATH,
# never from the build machine; programs (the code generators) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${VORMIX_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The prefix scripts/build_windows_deps.sh fills: SDL2, libpng and the header-only libraries.
# pkg-config looks there and in the sysroot only.
set(ENV{PKG_CONFIG_LIBDIR} /usr/${VORMIX_MINGW_TRIPLET}/lib/pkgconfig)
if(VORMIX_WINDOWS_DEPS)
  list(APPEND CMAKE_FIND_ROOT_PATH ${VORMIX_WINDOWS_DEPS})
  list(APPEND CMAKE_PREFIX_PATH ${VORMIX_WINDOWS_DEPS})
  set(ENV{PKG_CONFIG_LIBDIR} ${VORMIX_WINDOWS_DEPS}/lib/pkgconfig:$ENV{PKG_CONFIG_LIBDIR})
endif()
