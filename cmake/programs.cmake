# The two programs. The game program carries the dispatch table generated from
# every dispatch.inc list in the tree.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(dispatch_lists)
foreach(area runtime kernel gpu audio input window guest mods movie)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${VAVODO_ROOT}/${area}/*.inc)
  foreach(f ${found})
    get_filename_component(fname ${f} NAME)
    if(fname STREQUAL "dispatch.inc")
      list(APPEND dispatch_lists ${f})
    endif()
  endforeach()
endforeach()
set(dispatch_table_cpp ${CMAKE_BINARY_DIR}/generated/dispatch_table.cpp)
add_custom_command(
  OUTPUT ${dispatch_table_cpp}
  COMMAND Python3::Interpreter ${VAVODO_ROOT}/cmake/gen_dispatch_table.py -o ${dispatch_table_cpp} ${dispatch_lists}
  DEPENDS ${VAVODO_ROOT}/cmake/gen_dispatch_table.py ${dispatch_lists}
  COMMENT "Generating the dispatch table"
  VERBATIM)

set(game_areas vavodo_mods vavodo_guest vavodo_movie vavodo_window vavodo_input vavodo_audio vavodo_gpu
  vavodo_kernel vavodo_ultra_build vavodo_runtime vavodo_platform)

# A console program: its output is the log, console events end it through the
# control handler, and the launcher starts it without a console window.
add_executable(marrowgate_vavodo ${VAVODO_ROOT}/runtime/program/main.cpp ${dispatch_table_cpp})
target_link_libraries(marrowgate_vavodo PRIVATE ${game_areas})
target_include_directories(marrowgate_vavodo PRIVATE ${VAVODO_ROOT})

add_executable(marrowgate_launcher WIN32 ${VAVODO_ROOT}/launcher/setup_launcher.cpp)
target_link_libraries(marrowgate_launcher PRIVATE vavodo_launcher vavodo_ultra_build vavodo_platform)
set_target_properties(marrowgate_launcher PROPERTIES OUTPUT_NAME "The Marrowgate Vavodoiled")
# Windows resources of the launcher: its icon and its application manifest.
if(WIN32)
  set(launcher_res_dir ${CMAKE_BINARY_DIR}/launcher_res)
  set(launcher_res ${launcher_res_dir}/launcher_res.o)
  add_custom_command(
    OUTPUT ${launcher_res}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${launcher_res_dir}
    COMMAND Python3::Interpreter ${VAVODO_ROOT}/launcher/make_icon.py ${launcher_res_dir}/launcher.ico
    COMMAND ${CMAKE_COMMAND} -E copy ${VAVODO_ROOT}/launcher/launcher.manifest ${launcher_res_dir}/launcher.manifest
    COMMAND ${CMAKE_RC_COMPILER} -O coff -i ${VAVODO_ROOT}/launcher/launcher.rc -o ${launcher_res}
            --include-dir ${launcher_res_dir}
    WORKING_DIRECTORY ${launcher_res_dir}
    DEPENDS ${VAVODO_ROOT}/launcher/launcher.rc ${VAVODO_ROOT}/launcher/launcher.manifest
            ${VAVODO_ROOT}/launcher/make_icon.py
    COMMENT "Compiling the launcher's resources"
    VERBATIM)
  target_sources(marrowgate_launcher PRIVATE ${launcher_res})
endif()
