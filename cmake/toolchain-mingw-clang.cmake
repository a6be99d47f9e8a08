# Cross build for 64-bit Windows: clang targeting x86_64-w64-mingw32 against
# Debian's mingw-w64 headers, CRT, winpthreads and libstdc++, linked by lld
# into static executables. Clang (unlike mingw's own g++) gives native,
# gs-relative thread-local storage, which the guest register set relies on.
#
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-clang.cmake
#
# ctest runs the test programs under Wine through scripts/wine-run.sh.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VAVODO_MINGW_TRIPLE x86_64-w64-mingw32)
set(triple ${VAVODO_MINGW_TRIPLE})

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${triple})
set(CMAKE_CXX_COMPILER_TARGET ${triple})
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_AR llvm-ar CACHE FILEPATH "")
set(CMAKE_RANLIB llvm-ranlib CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The gcc-posix flavour of mingw-w64 (winpthreads threading model, so
# std::thread and std::mutex work). Pick the newest installed version.
file(GLOB gcc_dirs LIST_DIRECTORIES true /usr/lib/gcc/${triple}/*-posix)
list(SORT gcc_dirs COMPARE NATURAL ORDER DESCENDING)
if(NOT gcc_dirs)
  message(FATAL_ERROR "no /usr/lib/gcc/${triple}/*-posix: install g++-mingw-w64-x86-64-posix")
endif()
list(GET gcc_dirs 0 gcc_dir)
get_filename_component(gcc_version ${gcc_dir} NAME)
set(gccinc ${gcc_dir}/include/c++)
if(NOT EXISTS ${gccinc})
  string(REPLACE "-posix" "" gcc_plain ${gcc_version})
  set(gccinc /usr/lib/gcc/${triple}/${gcc_plain}/include/c++)
endif()

# C99 printf/scanf (%zu, %lld, %llu, %p) instead of the msvcrt ones; native TLS.
set(common_flags "-D__USE_MINGW_ANSI_STDIO=1 -fno-emulated-tls")
set(CMAKE_C_FLAGS_INIT "${common_flags}")
# Clang defines __GXX_WEAK__ for this target and so would inline
# type_info::operator==, which the mingw libstdc++ defines out of line
# (duplicate symbols at link time): follow the library's choice.
set(CMAKE_CXX_FLAGS_INIT "${common_flags} -D__GXX_TYPEINFO_EQUALITY_INLINE=0 -isystem ${gccinc} -isystem ${gccinc}/${triple} -isystem ${gccinc}/backward")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld -L${gcc_dir} -static -lwinpthread")

# Test programs run under Wine.
get_filename_component(_vavodo_root ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${_vavodo_root}/scripts/wine-run.sh)
