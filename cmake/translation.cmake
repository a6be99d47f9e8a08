# The translation library: the dispatch table, the stubs, forwarders and
# unreached traps, the names header and the ABI table, all generated from the
# ABI manifest (every dispatch.inc list of the tree) by one generator run.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(dispatch_lists)
foreach(area runtime kernel gpu audio input window guest mods movie)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${VAVODO_ROOT}/${area}/dispatch.inc)
  list(APPEND dispatch_lists ${found})
endforeach()
list(SORT dispatch_lists)

# The derived-constant initialisers: generated, rows and functions, from one table.
set(derived_constant_table ${VAVODO_ROOT}/guest/xapi/derived_constants.tbl)

set(VAVODO_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
set(area_option)
# The files of an area built alone: the generator reads which rows they define.
set(area_files)
if(VAVODO_TRANSLATED_AREAS)
  string(REPLACE ";" "," built_areas "${VAVODO_TRANSLATED_AREAS}")
  set(area_option --areas ${built_areas})
  foreach(entry ${VAVODO_TRANSLATED_AREAS})
    if(entry MATCHES "^[^/]+/[^/]+/")
      list(APPEND area_files ${VAVODO_ROOT}/${entry})
    endif()
  endforeach()
endif()
set(translation_outputs
  ${VAVODO_GENERATED_DIR}/dispatch_table.cpp ${VAVODO_GENERATED_DIR}/stubs.cpp
  ${VAVODO_GENERATED_DIR}/abi_table.cpp ${VAVODO_GENERATED_DIR}/derived_constants.cpp)
set(translation_byproducts ${VAVODO_GENERATED_DIR}/vavodo_names.h ${VAVODO_GENERATED_DIR}/stubs_left.txt)
add_custom_command(
  OUTPUT ${translation_outputs} ${translation_byproducts}
  COMMAND Python3::Interpreter ${VAVODO_ROOT}/cmake/gen_dispatch_table.py -o ${VAVODO_GENERATED_DIR}
          --root ${VAVODO_ROOT} --manual ${VAVODO_ROOT}/runtime/manual_table.cpp
          --derived ${derived_constant_table} ${area_option} ${dispatch_lists}
  DEPENDS ${VAVODO_ROOT}/cmake/gen_dispatch_table.py ${VAVODO_ROOT}/cmake/derived_constants.py
          ${VAVODO_ROOT}/runtime/manual_table.cpp ${derived_constant_table} ${dispatch_lists} ${area_files}
  COMMENT "Generating the translation sources from the ABI manifest"
  VERBATIM)
add_custom_target(vavodo_translation_sources DEPENDS ${translation_outputs} ${translation_byproducts})

# The generated names header, for translated and modification code.
add_library(vavodo_translation_headers INTERFACE)
target_include_directories(vavodo_translation_headers INTERFACE ${VAVODO_GENERATED_DIR})
add_dependencies(vavodo_translation_headers vavodo_translation_sources)

add_library(vavodo_translation STATIC ${translation_outputs})
target_include_directories(vavodo_translation PUBLIC ${VAVODO_ROOT} ${VAVODO_ROOT}/platform/include
  ${VAVODO_GENERATED_DIR})
# The table and ABI rows name the built routines of the guest and mods areas
# and the runtime's overrides, whose code calls the stubs: a cycle of static
# libraries.
target_link_libraries(vavodo_translation PUBLIC vavodo_guest vavodo_mods vavodo_runtime_overrides vavodo_runtime)
set_property(TARGET vavodo_translation PROPERTY LINK_INTERFACE_MULTIPLICITY 3)
