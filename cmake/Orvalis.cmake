# Shared settings for the project's own targets: warnings stay on the targets.
add_library(orvalis_warnings INTERFACE)
target_compile_options(orvalis_warnings INTERFACE -Wall -Wextra)

# orvalis_library(<name> <sources...>): one folder, one static library with the alias
# orvalis::<name>.
function(orvalis_library name)
  add_library(orvalis_${name} STATIC ${ARGN})
  add_library(orvalis::${name} ALIAS orvalis_${name})
  orvalis_headers(orvalis_${name} ${name})
  target_link_libraries(orvalis_${name} PRIVATE orvalis_warnings)
  orvalis_unity_build(orvalis_${name})
  set_property(GLOBAL APPEND PROPERTY ORVALIS_LIBRARIES orvalis_${name})
endfunction()

# orvalis_precompile_libraries(): once every folder has made its libraries, the Qt ones (those
# with AUTOMOC) share one precompiled header of the Qt headers that their sources parse. It is
# built by a target of its own that links Qt Widgets alone, since a header built with a macro
# that a library lacks (QT_SVG_LIB of a library linking Qt SVG) would not be used there.
function(orvalis_precompile_libraries)
  set(source ${CMAKE_BINARY_DIR}/precompiled/qt_libraries.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// Only builds the Qt libraries' precompiled header.\n")
  add_library(orvalis_qt_libraries_pch OBJECT ${source})
  target_link_libraries(orvalis_qt_libraries_pch PRIVATE Qt6::Widgets)
  set_property(GLOBAL PROPERTY ORVALIS_PCH_qt_libraries orvalis_qt_libraries_pch)
  target_precompile_headers(orvalis_qt_libraries_pch PRIVATE <QApplication> <QHBoxLayout> <QLabel>
    <QPainter> <QPointer> <QVBoxLayout> <QWidget> <functional> <memory> <string> <vector>)
  get_property(libraries GLOBAL PROPERTY ORVALIS_LIBRARIES)
  foreach(library ${libraries})
    get_target_property(moc ${library} AUTOMOC)
    if(moc)
      orvalis_precompile(${library} qt_libraries)
    endif()
  endforeach()
endfunction()

# orvalis_headers(<target> <name>): the include paths of the library made in the current
# folder. Its public headers are the headers at the top of the folder; they are found as
# "<folder>/<Header>.h" by the library and by whoever links it, through a tree of links under
# include/<name>/ in the build folder that holds those headers only. Headers in the folder's
# internal/ sub-folder ("<folder>/internal/<Header>.h") are found the same way through
# internal/<name>/, which only the library itself sees, and the module's own tests through
# the target orvalis::<name>_internals. The project root is on no target's include path, so
# no other folder can reach an internal header.
function(orvalis_headers target name)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(kind include internal)
    if(kind STREQUAL "include")
      set(source ${CMAKE_CURRENT_SOURCE_DIR})
      set(tree ${CMAKE_BINARY_DIR}/include/${name})
      set(linked ${tree}/${folder})
    else()
      set(source ${CMAKE_CURRENT_SOURCE_DIR}/internal)
      set(tree ${CMAKE_BINARY_DIR}/internal/${name})
      set(linked ${tree}/${folder}/internal)
    endif()
    file(GLOB headers CONFIGURE_DEPENDS ${source}/*.h)
    file(GLOB stale ${linked}/*.h)
    if(stale)
      file(REMOVE ${stale})
    endif()
    if(kind STREQUAL "internal" AND NOT headers)
      continue()
    endif()
    file(MAKE_DIRECTORY ${linked})
    foreach(header ${headers})
      get_filename_component(file ${header} NAME)
      file(CREATE_LINK ${header} ${linked}/${file} SYMBOLIC)
    endforeach()
    if(kind STREQUAL "include")
      target_include_directories(${target} PUBLIC ${tree})
    else()
      target_include_directories(${target} PRIVATE ${tree})
      add_library(${target}_internals INTERFACE)
      add_library(orvalis::${name}_internals ALIAS ${target}_internals)
      target_include_directories(${target}_internals INTERFACE ${tree})
      target_link_libraries(${target}_internals INTERFACE ${target})
    endif()
  endforeach()
endfunction()

# orvalis_precompile(<target> <group> <headers...>): the system headers that every source of
# the group's targets parses, compiled once. The first target of a group compiles them; the
# later ones reuse its precompiled header, so a group holds targets of one kind (programs or
# libraries) whose compile options agree (a header the compiler finds built with other
# options is parsed as usual instead). CMAKE_DISABLE_PRECOMPILE_HEADERS=ON turns it off.
function(orvalis_precompile target group)
  get_property(donor GLOBAL PROPERTY ORVALIS_PCH_${group})
  if(donor)
    target_precompile_headers(${target} REUSE_FROM ${donor})
  else()
    target_precompile_headers(${target} PRIVATE ${ARGN})
    set_property(GLOBAL PROPERTY ORVALIS_PCH_${group} ${target})
  endif()
endfunction()

# orvalis_unity_build(<target>): the target's sources compiled a few at a time as one file,
# so that the headers and templates they share (GoogleTest, Qt) are parsed and instantiated
# once per batch rather than once per file. A source that cannot share a file with the others
# sets SKIP_UNITY_BUILD_INCLUSION; CMAKE_UNITY_BUILD=OFF on the command line turns it off.
function(orvalis_unity_build target)
  if(NOT DEFINED CMAKE_UNITY_BUILD OR CMAKE_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
endfunction()

# orvalis_test(<name> SOURCES ... LIBS ...): a GoogleTest program registered with ctest.
function(orvalis_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main orvalis_warnings orvalis_test_support)
  orvalis_unity_build(${name})
  orvalis_precompile(${name} tests <gtest/gtest.h> <filesystem> <string> <vector>)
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

# orvalis_install_with_bindir(<template> <destination under the data folder>): installs the
# file `template` with "@BINDIR@" replaced by the installed program folder, which
# `cmake --install --prefix` may choose late (desktop entries, the .thumbnailer file).
function(orvalis_install_with_bindir template destination)
  get_filename_component(name ${template} NAME)
  install(CODE "
    set(bindir \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(READ \"${template}\" text)
    string(REPLACE \"@BINDIR@\" \"\${bindir}\" text \"\${text}\")
    file(WRITE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/${destination}/${name}\" \"\${text}\")
    message(STATUS \"Installing: \${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/${destination}/${name}\")
  ")
endfunction()
