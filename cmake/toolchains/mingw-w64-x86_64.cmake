# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (the POSIX
# thread model, which std::thread and std::shared_mutex need):
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake ...
# Libraries are looked for in the Windows tree (and in CMAKE_PREFIX_PATH,
# where a build puts what it cross-built); programs run under wine64, with
# the address-space layout fixed (see fixed-layout beside this file).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)
# What a build cross-built for itself lies in CMAKE_PREFIX_PATH, which is
# searched as it is named, not inside the Windows tree.
set(CMAKE_FIND_ROOT_PATH /usr/${triple} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The compiler's own run-time libraries (libstdc++, libgcc, winpthread) go
# into the programs, so they run without DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(VANTREL_WINE wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
  find_program(VANTREL_WINE wine)
  if(VANTREL_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/fixed-layout ${VANTREL_WINE})
  endif()
endif()
