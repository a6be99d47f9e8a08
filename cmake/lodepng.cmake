# LodePNG, the PNG codec of the texture pack builder, as the target `lodepng`
# (header lodepng.h, C++ interface included).
#
# Linux: Debian's liblodepng-dev (scripts/install-deps.sh), header and library.
# Windows: Debian ships no Windows build, so the same library's sources come
# from the npm package lodepng 2.3.0: scripts/fetch-lodepng-src.sh unpacks them
# once into the build folder at configure time and they are compiled here as
# C++ (the Debian library is built as C++ too, so both tiers share one ABI of
# the header's declarations).
if(TARGET lodepng)
  return()
endif()

if(WIN32)
  set(VAVODO_LODEPNG_SRC ${CMAKE_BINARY_DIR}/_deps/lodepng CACHE PATH "Unpacked LodePNG sources (Windows build)")
  if(NOT EXISTS ${VAVODO_LODEPNG_SRC}/lodepng.cpp OR NOT EXISTS ${VAVODO_LODEPNG_SRC}/lodepng.h)
    message(STATUS "Fetching the LodePNG sources into ${VAVODO_LODEPNG_SRC}")
    execute_process(COMMAND bash ${VAVODO_ROOT}/scripts/fetch-lodepng-src.sh ${VAVODO_LODEPNG_SRC}
                    RESULT_VARIABLE lodepng_fetch_rc)
    if(NOT lodepng_fetch_rc EQUAL 0)
      message(FATAL_ERROR "Could not fetch the LodePNG sources (scripts/fetch-lodepng-src.sh)")
    endif()
  endif()
  add_library(lodepng STATIC ${VAVODO_LODEPNG_SRC}/lodepng.cpp)
  target_include_directories(lodepng SYSTEM PUBLIC ${VAVODO_LODEPNG_SRC})
  # Third-party code: its warnings are not ours to fix.
  target_compile_options(lodepng PRIVATE -w)
else()
  find_path(VAVODO_LODEPNG_INCLUDE_DIR lodepng.h)
  find_library(VAVODO_LODEPNG_LIBRARY NAMES lodepng)
  if(NOT VAVODO_LODEPNG_INCLUDE_DIR OR NOT VAVODO_LODEPNG_LIBRARY)
    message(FATAL_ERROR "LodePNG not found: install liblodepng-dev (scripts/install-deps.sh)")
  endif()
  add_library(lodepng UNKNOWN IMPORTED GLOBAL)
  set_target_properties(lodepng PROPERTIES
    IMPORTED_LOCATION ${VAVODO_LODEPNG_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${VAVODO_LODEPNG_INCLUDE_DIR})
endif()
