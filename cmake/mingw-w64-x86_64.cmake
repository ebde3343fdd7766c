# Cross-building for 64-bit Windows with Debian's MinGW-w64 (posix thread
# model: the win32 model's GCC has no std::thread). QV_MINGW_PREFIX is the
# folder where scripts/windows.sh installed the libraries built for Windows.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QV_MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${QV_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QV_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QV_MINGW_TRIPLE}-windres)

# Given with -DQV_MINGW_PREFIX=... or in the environment; handed on to the
# compiler checks, which read this file again.
if(NOT QV_MINGW_PREFIX)
  set(QV_MINGW_PREFIX "$ENV{QV_MINGW_PREFIX}")
endif()
set(QV_MINGW_PREFIX "${QV_MINGW_PREFIX}" CACHE PATH "Libraries built for Windows")
set(ENV{QV_MINGW_PREFIX} "${QV_MINGW_PREFIX}")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QV_MINGW_PREFIX)
set(CMAKE_FIND_ROOT_PATH /usr/${QV_MINGW_TRIPLE} ${QV_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One folder that runs without installing runtimes: the C and C++ runtimes
# and winpthreads are linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# pkg-config and wx-config of the prefix, never the machine's own.
set(ENV{PKG_CONFIG_LIBDIR} "${QV_MINGW_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
set(PKG_CONFIG_EXECUTABLE /usr/bin/pkg-config CACHE FILEPATH "")
set(wxWidgets_CONFIG_EXECUTABLE "${QV_MINGW_PREFIX}/bin/wx-config" CACHE FILEPATH "")
