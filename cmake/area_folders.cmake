# Translated files spend most of their compile time parsing the kit's header
# (runtime/vavodo.h, with every generated routine declaration): it is
# precompiled once, by vavodo_kit_pch, and reused by every area library. Both take the areas' own options
# (VAVODO_AREA_OPTIONS, cmake/build_rules.cmake).
function(vavodo_kit_pch)
  if(TARGET vavodo_kit_pch)
    return()
  endif()
  add_library(vavodo_kit_pch STATIC ${VAVODO_ROOT}/cmake/kit_pch.cpp)
  target_compile_options(vavodo_kit_pch PRIVATE ${VAVODO_AREA_OPTIONS})
  target_include_directories(vavodo_kit_pch PUBLIC ${VAVODO_ROOT} ${VAVODO_ROOT}/platform/include)
  target_link_libraries(vavodo_kit_pch PUBLIC vavodo_translation_headers)
  # The header names the kit through the include path, so that it reads the
  # same in every clone (cmake/ccache_compile.sh digests it for clang). Named
  # by its absolute path, the kit's headers lay outside a clone's base folder
  # for ccache, which checked another clone's copies of them: a clone whose
  # kit had changed was handed that clone's header, out of date.
  target_precompile_headers(vavodo_kit_pch PRIVATE [["runtime/vavodo.h"]])
endfunction()

# vavodo_area_folders(<library>): one static library per sub-folder of the
# current folder that holds code (guest/core -> <library>_core), collected
# into the interface library <library>. Found automatically: a new area
# folder needs no CMake edit. With VAVODO_TRANSLATED_AREAS, only the areas it
# names, and of an area it names files of (mods/coop_combat/combat_state.cpp),
# only those files.
function(vavodo_area_folders library)
  vavodo_kit_pch()
  add_library(${library} INTERFACE)
  target_include_directories(${library} INTERFACE ${VAVODO_ROOT} ${VAVODO_ROOT}/platform/include)
  file(GLOB_RECURSE all_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(areas)
  foreach(source ${all_sources})
    file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR} ${source})
    string(REGEX MATCH "^[^/]+" area ${rel})
    if(NOT area STREQUAL rel)
      list(APPEND areas ${area})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES areas)
  file(RELATIVE_PATH tree ${VAVODO_ROOT} ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(area ${areas})
    if(NOT VAVODO_TRANSLATED_AREAS OR "${tree}/${area}" IN_LIST VAVODO_TRANSLATED_AREAS)
      file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${area}/*.cpp)
    else()
      # Only the files of the area that the list names (tree/area/file.cpp).
      set(sources)
      foreach(entry ${VAVODO_TRANSLATED_AREAS})
        if(entry MATCHES "^${tree}/${area}/")
          if(NOT EXISTS ${VAVODO_ROOT}/${entry})
            message(FATAL_ERROR "VAVODO_TRANSLATED_AREAS names ${entry}, which is no file of the source tree")
          endif()
          list(APPEND sources ${VAVODO_ROOT}/${entry})
        endif()
      endforeach()
      if(NOT sources)
        continue()
      endif()
    endif()
    set(target ${library}_${area})
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${VAVODO_ROOT} ${VAVODO_ROOT}/platform/include)
    target_link_libraries(${target} PUBLIC vavodo_runtime vavodo_translation_headers vavodo_translation)
    target_compile_options(${target} PRIVATE ${VAVODO_AREA_OPTIONS})
    target_precompile_headers(${target} REUSE_FROM vavodo_kit_pch)
    target_link_libraries(${library} INTERFACE ${target})
  endforeach()
endfunction()
