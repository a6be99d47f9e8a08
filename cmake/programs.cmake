# The two programs. The game program carries the translation library generated
# from every dispatch.inc list in the tree.
include(${VAVODO_ROOT}/cmake/translation.cmake)

set(game_areas vavodo_translation vavodo_mods vavodo_guest vavodo_movie vavodo_window vavodo_input vavodo_audio vavodo_gpu
  vavodo_kernel vavodo_ultra_build vavodo_runtime vavodo_platform)

# A console program: its output is the log, console events end it through the
# control handler, and the launcher starts it without a console window.
add_executable(marrowgate_vavodo ${VAVODO_ROOT}/runtime/program/main.cpp ${VAVODO_ROOT}/runtime/program/neighbours.cpp)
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
