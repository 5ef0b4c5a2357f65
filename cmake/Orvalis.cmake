# Shared settings for the project's own targets: warnings stay on the targets.
add_library(orvalis_warnings INTERFACE)
target_compile_options(orvalis_warnings INTERFACE -Wall -Wextra)

# orvalis_library(<name> <sources...>): one folder, one static library with the alias
# orvalis::<name>; headers sit beside the sources and are found as "<folder>/<Header>.h"
# from the project root.
function(orvalis_library name)
  add_library(orvalis_${name} STATIC ${ARGN})
  add_library(orvalis::${name} ALIAS orvalis_${name})
  target_include_directories(orvalis_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(orvalis_${name} PRIVATE orvalis_warnings)
endfunction()

# orvalis_test(<name> SOURCES ... LIBS ...): a GoogleTest program registered with ctest.
function(orvalis_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main orvalis_warnings orvalis_test_support)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# orvalis_link_sandbox(<target>): links the sandbox-extension library into an executable.
# Nothing calls it directly (its functions are looked up by name at run time), so the
# linker is told to keep it even where --as-needed is the default.
function(orvalis_link_sandbox target)
  target_link_options(${target} PRIVATE "LINKER:--no-as-needed")
  target_link_libraries(${target} PRIVATE orvalis::sandbox)
endfunction()

# orvalis_bundle(<target> <folder name> INFO <Info.plist template> RESOURCES <files...>):
# the program's bundle folder under share/orvalis/ in the build tree (made at configure
# time, resources copied when they change) and in the installed tree.
function(orvalis_bundle target folder)
  cmake_parse_arguments(B "" "INFO" "RESOURCES" ${ARGN})
  set(dir ${ORVALIS_BUNDLE_ROOT}/${folder})
  configure_file(${B_INFO} ${dir}/Info.plist @ONLY)
  set(copied)
  foreach(resource ${B_RESOURCES})
    get_filename_component(name ${resource} NAME)
    add_custom_command(OUTPUT ${dir}/Resources/${name}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${resource} ${dir}/Resources/${name}
      DEPENDS ${resource} VERBATIM)
    list(APPEND copied ${dir}/Resources/${name})
  endforeach()
  add_custom_target(${target}_bundle DEPENDS ${copied})
  add_dependencies(${target} ${target}_bundle)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(DIRECTORY ${dir} DESTINATION ${CMAKE_INSTALL_DATADIR}/orvalis)
endfunction()
