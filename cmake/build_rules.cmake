# Compiler settings shared by every target, and the helpers that make one
# static library per area and one test program per test file.

# Translated arithmetic must round where the guest rounded: no fast-math, no
# fused multiply-add contraction. Guest memory is reached through memcpy-based
# accessors, and strict aliasing is off as a second guard for translated code.
add_compile_options(-Wall -Wextra -ffp-contract=off -fno-fast-math -fno-strict-aliasing -fno-omit-frame-pointer)
# g++ 12's straight-line vectoriser pairs two neighbouring float roundings,
# (double)(float)x each, into packed double arithmetic and drops the
# conversions: the values come out unrounded. clang keeps them.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-fno-tree-slp-vectorize)
  # g++ collects its heap's garbage as soon as it passes 128 MB: the large
  # test units reach 800 MB, collecting again and again. From 256 MB on, and
  # each time it has doubled, such a unit's same code comes out some tenth
  # sooner (the areas' small files gain nothing measurable).
  add_compile_options(--param=ggc-min-expand=100 --param=ggc-min-heapsize=262144)
endif()

# g++ leaves float-to-integer overflow out of 'undefined' (an out-of-range
# conversion gives a different integer on each compiler and target): it is
# named on its own, and each finding stops the test like the others.
if(VAVODO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow
    -fno-sanitize-recover=undefined,float-cast-overflow)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
  # Each test program carries the whole translated game with a sanitizer
  # record per check: linked position-dependent, those records need no
  # run-time relocations, and the line tables are stored compressed (the
  # symbolizer reads them). A third less disk per program.
  if(NOT WIN32)
    add_link_options(-no-pie -Wl,--compress-debug-sections=zlib)
  endif()
endif()

# Under the address sanitizer, translated code (the guest and mods areas)
# checks each access through a call into the sanitizer's runtime instead of
# an inline check: the same checks, at a third of the compile time
# (translated routines are long runs of memory accesses, each inline check a
# branch and a report block). The tests' own code does too
# (tests/CMakeLists.txt).
# VAVODO_ASAN_INLINE_CHECKS puts a file back to inline checks (the
# compilers' own threshold).
set(VAVODO_ASAN_CALL_CHECKS)
set(VAVODO_ASAN_INLINE_CHECKS)
if(VAVODO_SANITIZE)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(VAVODO_ASAN_CALL_CHECKS --param=asan-instrumentation-with-call-threshold=0)
    set(VAVODO_ASAN_INLINE_CHECKS --param=asan-instrumentation-with-call-threshold=7000)
  else()
    set(VAVODO_ASAN_CALL_CHECKS "SHELL:-mllvm -asan-instrumentation-with-call-threshold=0")
    set(VAVODO_ASAN_INLINE_CHECKS "SHELL:-mllvm -asan-instrumentation-with-call-threshold=7000")
  endif()
endif()
set(VAVODO_AREA_OPTIONS ${VAVODO_ASAN_CALL_CHECKS})

# Thin archives: an area library lists its objects instead of holding a
# second copy of them, so a build folder holds each object once (the
# archives of the translated game are as large as its objects).
foreach(lang C CXX)
  set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> qc --thin <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> q --thin <TARGET> <LINK_FLAGS> <OBJECTS>")
endforeach()

set(VAVODO_ROOT ${CMAKE_SOURCE_DIR})

# vavodo_area_library(<name> [EXCLUDE file...]): a static library from the
# .cpp files of the current folder. Areas without code yet are interface
# libraries so that dependents can already name them.
function(vavodo_area_library name)
  cmake_parse_arguments(ARG "" "" "EXCLUDE;LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(ex ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${VAVODO_ROOT} ${VAVODO_ROOT}/platform/include)
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${VAVODO_ROOT} ${VAVODO_ROOT}/platform/include)
    target_link_libraries(${name} INTERFACE ${ARG_LIBS})
  endif()
endfunction()

# lld links the large test programs several times faster than the system
# linker (the Windows toolchain file names it already).
if(NOT WIN32)
  find_program(VAVODO_LLD ld.lld)
  if(VAVODO_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# Compile through ccache when it is installed. Paths below the source folder
# are hashed relative to it, so a clone in another folder (a CI run) reuses
# what an earlier build compiled; precompiled headers are cached too. clang
# writes the absolute paths of a precompiled header's inputs into it: its
# builds go through cmake/ccache_compile.sh, which caches the header per
# build folder and lets the files that use it hit across clones. A hit hashes
# every header its source includes: the inode cache keeps each header's hash
# by its file's identity and times, so thousands of hits that include the
# same headers hash each once (a warm build's hits took a third of the time).
# A miss is looked up in depend mode: ccache takes the headers from the
# compiler's dependency file instead of running the preprocessor first (with
# clang that run cost a miss half again its compile: forty small translated
# files 10.1 s against 6.4 s, 6.9 s so; all but a two-hundredth of the hits
# were direct ones, which need no preprocessor either).
option(VAVODO_CCACHE "Compile through ccache when it is installed" ON)
if(VAVODO_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  find_program(VAVODO_CCACHE_PROGRAM ccache)
  if(VAVODO_CCACHE_PROGRAM AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(launcher ${CMAKE_CURRENT_LIST_DIR}/ccache_compile.sh ${CMAKE_SOURCE_DIR} ${VAVODO_CCACHE_PROGRAM})
  elseif(VAVODO_CCACHE_PROGRAM)
    # The system's env where there is one: cmake's own takes ten times as
    # long to start, a third of a cache hit.
    find_program(VAVODO_ENV_PROGRAM env)
    set(env_command ${VAVODO_ENV_PROGRAM})
    if(NOT VAVODO_ENV_PROGRAM)
      set(env_command ${CMAKE_COMMAND} -E env)
    endif()
    set(launcher ${env_command} CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=true CCACHE_INODECACHE=true
        CCACHE_DEPEND=true CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${VAVODO_CCACHE_PROGRAM})
  endif()
  if(VAVODO_CCACHE_PROGRAM)
    set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
  endif()
endif()
